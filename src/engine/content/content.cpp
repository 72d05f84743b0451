/*
 * Turns JSON object files into template objects in a world and keeps the results for later
 * requests. A request goes through the library's caches to a builder, which first creates the
 * objects and components of the file and of the templates it nests, then reads the queued fields,
 * verifies them and runs the component checks. Reading a field can call back into the library for
 * assets or further templates, so builds nest; the library's stack of files under construction
 * lets circular references resolve. Problems are gathered as text with file and JSON pointer, and
 * a file with a problem yields no template.
 */
#include "engine/content/content.h"

#include "engine/content/json_file.h"
#include "engine/core/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>

namespace engine {

namespace fs = std::filesystem;

namespace {

// RFC 6901: "~" and "/" inside a key are written "~0" and "~1".
std::string pointerToken(std::string_view key) {
    std::string token;
    // One pass over the input, so the "~" of an escape just written is not escaped again: "a/b~"
    // becomes "a~1b~0".
    for (char c : key) {
        if (c == '~')
            token += "~0";
        else if (c == '/')
            token += "~1";
        else
            token += c;
    }
    return token;
}

std::string problemAt(std::string_view file, std::string_view pointer, std::string_view reason) {
    return pointer.empty() ? fmt::format("{}: {}", file, reason)
                           : fmt::format("{}: {}: {}", file, pointer, reason);
}

// Field readers put the sub-path of a nested value ahead of the reason ("/2: expected ...");
// move it onto the pointer.
void moveSubPathToPointer(std::string& pointer, std::string& reason) {
    // Loops because nested readers each add a part: pointer "/states" with reason "/2: /name:
    // expected string" ends as "/states/2/name" and "expected string". A reason that starts with
    // "/" but has no ": " is left as it is.
    while (!reason.empty() && reason.front() == '/') {
        const size_t separator = reason.find(": ");
        if (separator == std::string::npos) return;
        pointer += reason.substr(0, separator);
        reason.erase(0, separator + 2);
    }
}

std::string expectedKind(const char* kind, const Json& value) {
    return fmt::format("expected {}, got {}", kind, jsonKindName(value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ContentBuilder

// Builds one object file into a template in two passes: first every object of the file and of
// the templates it nests, then every field, so references may point forward.
class ContentBuilder : public LoadContext {
  public:
    ContentBuilder(ContentLibrary& library, std::string file)
        : library_(library), file_(std::move(file)) {}

    // The template's root, or null with `problems` filled and nothing left in the world.
    GameObject* build(std::vector<std::string>& problems);

    GameObject* object(std::string_view reference, std::string& error) override;
    std::shared_ptr<void> asset(std::type_index type, std::string_view path, const AssetLoad& load,
                                std::string& error) override {
        return library_.loadAsset(type, path, load, error);
    }

  private:
    // One file's part of the tree: the file being built, or a copy of a template it nests.
    struct Scope {
        std::string file;
        // Set once the file's root object exists; "#" references written in the file are looked up
        // from it.
        GameObject* root = nullptr;
    };
    // A field value waiting for the second pass. It points into the JSON the library keeps parsed,
    // so that document has to stay unchanged during the build.
    struct PendingField {
        Component* component;
        const FieldInfo* field;
        const Json* value;
        std::string pointer;
        const Scope* scope;  // the file the value is written in
    };

    World& world() { return library_.world_; }
    void addProblem(std::string problem);
    void problem(const Scope& scope, std::string_view pointer, std::string_view reason) {
        addProblem(problemAt(scope.file, pointer, reason));
    }

    Scope* buildFile(const std::string& file, Transform* parent);
    GameObject* buildObject(const Json& spec, const std::string& pointer, Scope& scope,
                            Transform* parent);
    std::string nestedTemplatePath(const Json& value, const std::string& pointer,
                                   const Scope& scope);
    void applyProperty(GameObject& object, const std::string& key, const Json& value,
                       const std::string& pointer, const Scope& scope);
    void addComponents(GameObject& object, const Json& list, const std::string& pointer,
                       const Scope& scope);
    void addOverrides(GameObject& instance, const Scope& instanceScope, const Json& overrides,
                      const std::string& pointer, const Scope& scope);
    // Queues the fields of `spec` for `component`; `skip` names a key that is not a field.
    void addFields(Component& component, const Json& spec, const std::string& pointer,
                   const Scope& scope, std::string_view skip = {});
    void setFields();
    void verifyFields();
    void checkComponents();

    ContentLibrary& library_;
    std::string file_;
    std::vector<std::string> problems_;
    std::deque<Scope> scopes_;          // deque: PendingField keeps pointers to them
    std::vector<std::string> nesting_;  // files being expanded, outermost first
    std::vector<PendingField> pending_;
    std::vector<const PendingField*> toVerify_;  // set fields with a FieldInfo::verify rule
    // Components whose type's check runs once every field is set, with where they are written.
    struct CheckedComponent {
        Component* component;
        std::string pointer;
        const Scope* scope;
    };
    std::vector<CheckedComponent> checked_;
    const Scope* current_ = nullptr;  // the scope of the field being read
};

// A template nested twice produces the same message twice; it is kept once.
void ContentBuilder::addProblem(std::string problem) {
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end())
        problems_.push_back(std::move(problem));
}

// Each step runs even when an earlier one found problems, so one build reports as much as it can.
// A null root has left at least one problem behind, so it ends in the failure path.
GameObject* ContentBuilder::build(std::vector<std::string>& problems) {
    Scope* top = buildFile(file_, nullptr);
    GameObject* root = top ? top->root : nullptr;
    // The library pushed this file's entry just before the build. Its root has to be filled in
    // before setFields(), since a field may lead to another file that points back here.
    library_.building_.back().second = root;
    setFields();
    // Verification and checks wait until every field is set, so they see the final values,
    // overrides included.
    verifyFields();
    checkComponents();
    if (root && file_.starts_with("scenes/") && !root->components().empty())
        problem(*top, "/components",
                "a scene's root takes no components (its children become the scene)");
    if (problems_.empty()) return root;
    // One problem is enough to discard the whole tree, so no half-built template stays in the
    // world.
    if (root) world().destroyTemplate(*root);
    problems.insert(problems.end(), problems_.begin(), problems_.end());
    return nullptr;
}

ContentBuilder::Scope* ContentBuilder::buildFile(const std::string& file, Transform* parent) {
    const ContentLibrary::ParsedFile& parsed = library_.parsed(file);
    if (!parsed.problem.empty()) {
        addProblem(parsed.problem);
        return nullptr;
    }
    Scope& scope = scopes_.emplace_back(Scope{file});
    // On the stack only while the file is being expanded: the same template may be nested twice
    // side by side, but not within itself.
    nesting_.push_back(file);
    buildObject(parsed.json, "", scope, parent);
    nesting_.pop_back();
    // buildObject() leaves the root unset when the top object could not be made, and has then
    // reported why.
    return scope.root ? &scope : nullptr;
}

std::string ContentBuilder::nestedTemplatePath(const Json& value, const std::string& pointer,
                                               const Scope& scope) {
    if (!value.is_string()) {
        problem(scope, pointer, expectedKind("content path", value));
        return {};
    }
    std::string error;
    std::string path = ContentLibrary::normalise(value.get<std::string>(), error);
    if (path.empty()) {
        problem(scope, pointer, error);
        return {};
    }
    if (!library_.exists(path)) {
        problem(scope, pointer, "no file " + path);
        return {};
    }
    // Starts at the first occurrence, so files that merely led to the cycle are left out: with
    // a.json nesting b.json and b.json nesting a.json the text is "a.json -> b.json -> a.json".
    if (auto it = std::find(nesting_.begin(), nesting_.end(), path); it != nesting_.end()) {
        std::string cycle;
        for (; it != nesting_.end(); ++it)
            cycle += *it + " -> ";
        problem(scope, pointer, "template cycle: " + cycle + path);
        return {};
    }
    return path;
}

// Creates one object with its components and children, depth first, and queues the component
// fields. An empty pointer marks the root of the scope's file. Returns null if the object cannot
// be made, in which case its children are not looked at.
GameObject* ContentBuilder::buildObject(const Json& spec, const std::string& pointer, Scope& scope,
                                        Transform* parent) {
    if (!spec.is_object()) {
        problem(scope, pointer, expectedKind("object", spec));
        return nullptr;
    }
    const auto member = [&](const char* key) -> const Json* {
        auto it = spec.find(key);
        return it == spec.end() ? nullptr : &*it;
    };

    // A name of the wrong kind is reported and then treated as absent, so the rest of the object
    // still gets examined.
    const std::string* givenName = nullptr;
    if (const Json* nameValue = member("name")) {
        if (nameValue->is_string())
            givenName = nameValue->get_ptr<const std::string*>();
        else
            problem(scope, pointer + "/name", expectedKind("string", *nameValue));
    }

    GameObject* object = nullptr;
    Scope* instanceScope = nullptr;
    if (const Json* templateValue = member("template")) {
        const std::string path = nestedTemplatePath(*templateValue, pointer + "/template", scope);
        if (path.empty()) return nullptr;
        // The nested file is expanded afresh into its own scope, so its problems and "#"
        // references belong to that file. The resulting root becomes this object.
        instanceScope = buildFile(path, parent);
        if (!instanceScope) return nullptr;
        object = instanceScope->root;
        if (givenName) object->setName(*givenName);
    } else {
        // The root takes its file's name, so "prefabs/Door.json" gives "Door".
        const std::string defaultName =
            pointer.empty() ? fs::path(scope.file).stem().string() : "GameObject";
        object = world().createTemplateObject(givenName ? *givenName : defaultName, parent);
    }
    // When this root is itself a template instance, both scopes share the same object.
    if (pointer.empty()) scope.root = object;

    // Runs after the template was expanded, so a position or tag given here replaces the
    // template's.
    for (const auto& item : spec.items()) {
        const std::string& key = item.key();
        if (key == "name" || key == "template" || key == "components" || key == "children" ||
            key == "override")
            continue;
        applyProperty(*object, key, item.value(), pointer + "/" + pointerToken(key), scope);
    }
    if (const Json* components = member("components"))
        addComponents(*object, *components, pointer + "/components", scope);
    if (const Json* children = member("children")) {
        if (!children->is_array()) {
            problem(scope, pointer + "/children", expectedKind("array", *children));
        } else {
            for (size_t i = 0; i < children->size(); ++i)
                buildObject((*children)[i], fmt::format("{}/children/{}", pointer, i), scope,
                            &object->transform());
        }
    }
    // Last, when the instance's tree is complete: override paths are searched in it, and their
    // fields queue behind the template's own.
    if (const Json* overrides = member("override")) {
        if (instanceScope)
            addOverrides(*object, *instanceScope, *overrides, pointer + "/override", scope);
        else
            problem(scope, pointer + "/override", "\"override\" needs a \"template\"");
    }
    return object;
}

// Sets one plain property at once instead of queuing it, since none of these can refer to another
// object. An empty error text is the sign of success, so a reader that fails has to fill it.
void ContentBuilder::applyProperty(GameObject& object, const std::string& key, const Json& value,
                                   const std::string& pointer, const Scope& scope) {
    std::string error;
    if (key == "tag") {
        std::string tag;
        if (FieldTraits<std::string>::read(value, tag, *this, error)) object.setTag(tag);
    } else if (key == "layer") {
        int32_t layer = 0;
        if (FieldTraits<int32_t>::read(value, layer, *this, error)) {
            if (layer < 0 || layer > 31)
                error = fmt::format("layer must be 0 to 31, got {}", layer);
            else
                object.setLayer(layer);
        }
    } else if (key == "active") {
        bool active = true;
        if (FieldTraits<bool>::read(value, active, *this, error)) object.setActive(active);
    } else if (key == "survivesSceneChange") {
        bool survives = false;
        if (FieldTraits<bool>::read(value, survives, *this, error))
            object.setSurvivesSceneChange(survives);
    } else if (key == "position" || key == "rotation" || key == "scale") {
        Vec3 v{};
        if (FieldTraits<Vec3>::read(value, v, *this, error) &&
            (key != "scale" || withinFieldRange(v, kObjectScaleRange, error))) {
            Transform& t = object.transform();
            if (key == "position")
                t.setLocalPosition(v);
            else if (key == "rotation")
                t.setLocalEulerAngles(v);
            else
                t.setLocalScale(v);
        }
    } else {
        error = fmt::format("unknown key \"{}\"", key);
    }
    if (error.empty()) return;
    std::string at = pointer;
    moveSubPathToPointer(at, error);
    problem(scope, at, error);
}

void ContentBuilder::addComponents(GameObject& object, const Json& list, const std::string& pointer,
                                   const Scope& scope) {
    if (!list.is_array()) {
        problem(scope, pointer, expectedKind("array", list));
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& spec = list[i];
        const std::string at = fmt::format("{}/{}", pointer, i);
        if (!spec.is_object()) {
            problem(scope, at, expectedKind("object", spec));
            continue;
        }
        auto typeValue = spec.find("type");
        if (typeValue == spec.end()) {
            problem(scope, at, "component without \"type\"");
            continue;
        }
        if (!typeValue->is_string()) {
            problem(scope, at + "/type", expectedKind("string", *typeValue));
            continue;
        }
        const std::string typeName = typeValue->get<std::string>();
        const ComponentType* type = ComponentRegistry::instance().find(typeName);
        // Types marked codeOnly are refused with the same message as unknown ones.
        if (!type || type->codeOnly) {
            problem(scope, at + "/type", fmt::format("unknown component type \"{}\"", typeName));
            continue;
        }
        // Attached now while its fields wait, so a reference elsewhere can find the component
        // whatever the order in the file.
        Component* component = object.attach(type->create());
        addFields(*component, spec, at, scope, "type");
        if (type->check) checked_.push_back({component, at, &scope});
    }
}

// Changes fields of components inside a nested template. The new values are queued after the
// template's own and setFields() goes in order, so the later value wins. They carry the outer
// scope, so a "#" path in them starts at the outer file's root.
void ContentBuilder::addOverrides(GameObject& instance, const Scope& instanceScope,
                                  const Json& overrides, const std::string& pointer,
                                  const Scope& scope) {
    if (!overrides.is_object()) {
        problem(scope, pointer, expectedKind("object", overrides));
        return;
    }
    for (const auto& item : overrides.items()) {
        const std::string& key = item.key();
        const std::string at = pointer + "/" + pointerToken(key);
        // "Rig/Cam:VirtualCamera" splits into the path "Rig/Cam" and the type "VirtualCamera";
        // without a colon the key is a type on the instance's root. The last colon counts, so
        // object names may contain one.
        const size_t colon = key.rfind(':');
        const std::string path = colon == std::string::npos ? "" : key.substr(0, colon);
        const std::string typeName = colon == std::string::npos ? key : key.substr(colon + 1);
        GameObject* target = &instance;
        if (!path.empty()) {
            Transform* found = instance.transform().find(path);
            if (!found) {
                problem(scope, at, fmt::format("no object \"{}\" in {}", path, instanceScope.file));
                continue;
            }
            target = &found->gameObject();
        }
        Component* component = nullptr;
        // The first component of the type is taken; a second one of the same type on the object
        // cannot be addressed.
        for (auto& candidate : target->components())
            if (candidate->typeName() == typeName) {
                component = candidate.get();
                break;
            }
        if (!component) {
            problem(scope, at,
                    fmt::format("{} has no {} component",
                                path.empty() ? "the root of " + instanceScope.file
                                             : "\"" + path + "\" in " + instanceScope.file,
                                typeName));
            continue;
        }
        addFields(*component, item.value(), at, scope);
        // The component may be queued already from its own template. The check then runs twice on
        // the same final values, and a failure is reported at both places.
        if (const ComponentType* type = ComponentRegistry::instance().find(typeName);
            type && type->check)
            checked_.push_back({component, at, &scope});
    }
}

void ContentBuilder::addFields(Component& component, const Json& spec, const std::string& pointer,
                               const Scope& scope, std::string_view skip) {
    if (!spec.is_object()) {
        problem(scope, pointer, expectedKind("object", spec));
        return;
    }
    const ComponentType* type = ComponentRegistry::instance().find(component.typeName());
    for (const auto& item : spec.items()) {
        const std::string& key = item.key();
        if (key == skip) continue;
        const std::string at = pointer + "/" + pointerToken(key);
        // Applied at once, because "enabled" belongs to every component and is not among the
        // registered fields.
        if (key == "enabled") {
            std::string error;
            bool enabled = true;
            if (FieldTraits<bool>::read(item.value(), enabled, *this, error))
                component.setEnabled(enabled);
            else
                problem(scope, at, error);
        } else if (const FieldInfo* field = type ? type->field(key) : nullptr) {
            pending_.push_back({&component, field, &item.value(), at, &scope});
        } else {
            problem(scope, at, fmt::format("{} has no field \"{}\"", component.typeName(), key));
        }
    }
}

// Second pass: each value is read into its component, in the order queued. The scope is switched
// per field because nested files and overrides mix in one list.
void ContentBuilder::setFields() {
    for (const PendingField& pending : pending_) {
        current_ = pending.scope;
        std::string error;
        if (pending.field->read(*pending.component, *pending.value, *this, error)) {
            // The pointer into pending_ stays good because nothing is queued any more; a template
            // loaded by a field has its own builder.
            if (pending.field->verify) toVerify_.push_back(&pending);
            continue;
        }
        std::string pointer = pending.pointer;
        moveSubPathToPointer(pointer, error);
        problem(*pending.scope, pointer, error);
    }
    current_ = nullptr;
}

// A field written both in a template and in an override is verified for each, against the value
// that finally stands.
void ContentBuilder::verifyFields() {
    for (const PendingField* pending : toVerify_) {
        std::string error;
        if (pending->field->verify(*pending->component, error)) continue;
        std::string pointer = pending->pointer;
        moveSubPathToPointer(pointer, error);
        problem(*pending->scope, pointer, error);
    }
}

void ContentBuilder::checkComponents() {
    for (const CheckedComponent& checked : checked_) {
        std::string error;
        const ComponentType* type =
            ComponentRegistry::instance().find(checked.component->typeName());
        if (!type->check(*checked.component, error))
            problem(*checked.scope, checked.pointer, error);
    }
}

// Resolves a reference met while reading a field: "#" is the root of the file the value is written
// in, "#Path" an object below it, and a ".json" path the root of another template.
GameObject* ContentBuilder::object(std::string_view reference, std::string& error) {
    if (reference.starts_with('#')) {
        GameObject* root = current_->root;
        const std::string_view path = reference.substr(1);
        if (path.empty()) return root;
        if (Transform* found = root->transform().find(path)) return &found->gameObject();
        error = fmt::format("no object \"{}\" in {}", reference, current_->file);
        return nullptr;
    }
    if (!reference.ends_with(".json")) {
        error = fmt::format("\"{}\" is not a reference (\"#Path\" or a template's content path)",
                            reference);
        return nullptr;
    }
    std::string path = ContentLibrary::normalise(reference, error);
    if (path.empty()) return nullptr;
    if (!library_.exists(path)) {
        error = "no file " + path;
        return nullptr;
    }
    std::vector<std::string> nested;
    GameObject* root = library_.loadTemplate(path, nested);
    if (!root) {
        for (std::string& problem : nested)
            addProblem(std::move(problem));
        error = fmt::format("template {} did not load", path);
    }
    return root;
}

// ---------------------------------------------------------------------------------------------
// ContentLibrary

ValidationRules& ValidationRules::global() {
    // Created at the first call, so rules can be added during static initialisation in other
    // source files.
    static ValidationRules rules;
    return rules;
}

void ValidationRules::add(std::string name, ValidationRule rule) {
    rules_.emplace_back(std::move(name), std::move(rule));
}

ContentLibrary::ContentLibrary(World& world, fs::path contentDir)
    : world_(world), contentDir_(std::move(contentDir)) {
    // With an error code a missing scenes directory leaves the set empty instead of throwing.
    // Names are read here once, so hasScene() does not see scene files added later.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(contentDir_ / "scenes", ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".json")
            sceneNames_.insert(entry.path().stem().string());
}

// Templates live in the world, which is held by reference and must outlive the library.
ContentLibrary::~ContentLibrary() {
    for (auto& [path, root] : templates_)
        world_.destroyTemplate(*root);
}

// Gives each file one spelling, which the caches use as their key: "prefabs/./Door.json" and
// "levels/../prefabs/Door.json" both become "prefabs/Door.json". Only the text is examined, not
// the disk. An empty result means refused, with the reason in the error.
std::string ContentLibrary::normalise(std::string_view path, std::string& error) {
    const fs::path given(path);
    if (path.empty() || given.is_absolute()) {
        error = fmt::format("\"{}\" is not a content path (one relative to the content directory)",
                            path);
        return {};
    }
    const fs::path normal = given.lexically_normal();
    // After normalising, ".." can only remain at the front, so looking at the first part is
    // enough.
    if (normal.empty() || *normal.begin() == "..") {
        error = fmt::format("\"{}\" leaves the content directory", path);
        return {};
    }
    return normal.generic_string();
}

bool ContentLibrary::exists(const std::string& path) const {
    std::error_code ec;
    return fs::is_regular_file(contentDir_ / path, ec);
}

// Parses a file on first use and keeps the outcome, a failure included, so later edits on disk go
// unnoticed. The entries are held by pointer, which keeps returned references valid as the map
// grows.
const ContentLibrary::ParsedFile& ContentLibrary::parsed(const std::string& path) {
    std::unique_ptr<ParsedFile>& slot = parsedFiles_[path];
    if (slot) return *slot;
    slot = std::make_unique<ParsedFile>();
    std::ifstream in(contentDir_ / path, std::ios::binary);
    if (!in) {
        slot->problem = path + ": cannot be read";
        return *slot;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string reason;
    if (!parseJson(text, slot->json, reason)) slot->problem = path + ": " + reason;
    return *slot;
}

GameObject* ContentLibrary::loadTemplate(std::string_view requested,
                                         std::vector<std::string>& problems) {
    std::string error;
    const std::string path = normalise(requested, error);
    if (path.empty()) {
        problems.push_back(error);
        return nullptr;
    }
    if (auto it = templates_.find(path); it != templates_.end()) return it->second;
    if (auto it = failedTemplates_.find(path); it != failedTemplates_.end()) {
        problems.insert(problems.end(), it->second.begin(), it->second.end());
        return nullptr;
    }
    // Fields that point at a file still being built (itself, or one that led here) get that
    // file's root: it is recorded once its objects exist, before any field is read.
    for (auto& [buildingPath, buildingRoot] : building_)
        if (buildingPath == path) return buildingRoot;
    // A missing file is not remembered as a failure, so it is found if it appears later.
    if (!exists(path)) {
        problems.push_back(path + ": no such file");
        return nullptr;
    }

    building_.emplace_back(path, nullptr);
    std::vector<std::string> found;
    GameObject* root = ContentBuilder(*this, path).build(found);
    building_.pop_back();
    if (root) {
        templates_.emplace(path, root);
        // Finished inside another build, this template may hold references into files that are not
        // done yet, so it stays provisional until the outermost build ends.
        if (!building_.empty()) provisional_.push_back(path);
    } else {
        problems.insert(problems.end(), found.begin(), found.end());
        failedTemplates_.emplace(path, std::move(found));
    }
    if (building_.empty()) {
        // If a.json points at b.json and b.json back at a.json, b.json finishes first with a
        // reference to the root of a.json. Should a.json then fail, that root is destroyed, so
        // b.json has to go as well. It is not marked as failed and will be built again on request.
        if (!root)
            for (const std::string& dependent : provisional_) {
                world_.destroyTemplate(*templates_.at(dependent));
                templates_.erase(dependent);
            }
        provisional_.clear();
    }
    return root;
}

GameObject* ContentLibrary::loadTemplate(std::string_view path, std::string& error) {
    std::vector<std::string> problems;
    GameObject* root = loadTemplate(path, problems);
    // Three problems give the first one followed by "(and 2 more)".
    if (!root && !problems.empty()) {
        error = problems.front();
        if (problems.size() > 1) error += fmt::format(" (and {} more)", problems.size() - 1);
    }
    return root;
}

std::shared_ptr<void> ContentLibrary::loadAsset(std::type_index type, std::string_view requested,
                                                const AssetLoad& load, std::string& error) {
    const std::string path = normalise(requested, error);
    if (path.empty()) return nullptr;
    // The type is part of the key because the cache holds untyped pointers: one file asked for as
    // two types is loaded once for each.
    const auto key = std::make_pair(type, path);
    if (auto it = assets_.find(key); it != assets_.end()) return it->second;
    if (auto it = failedAssets_.find(key); it != failedAssets_.end()) {
        error = it->second;
        return nullptr;
    }
    if (!exists(path)) {
        error = "no file " + path;
        return nullptr;
    }
    std::string loadError;
    std::shared_ptr<void> asset = load(contentDir_ / path, loadError);
    if (!asset) {
        error = loadError.empty() ? path + " did not load"
                                  : fmt::format("{} did not load: {}", path, loadError);
        // Remembered, so a broken asset is not loaded again; a missing file above is not
        // remembered.
        failedAssets_.emplace(key, error);
        return nullptr;
    }
    assets_.emplace(key, asset);
    return asset;
}

std::vector<std::string> ContentLibrary::listFiles(std::string_view directory) const {
    std::vector<std::string> files;
    std::error_code ec;
    // A directory that is missing gives an empty list, and an error on the way ends the walk with
    // what was found so far.
    for (auto it = fs::recursive_directory_iterator(contentDir_ / directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json")
            files.push_back(it->path().lexically_relative(contentDir_).generic_string());
    // The order of directory entries is unspecified; sorting makes reports repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

bool ContentLibrary::hasScene(const std::string& name) const {
    return sceneNames_.count(name) != 0;
}

GameObject* ContentLibrary::sceneTemplate(const std::string& name, std::string& error) {
    return loadTemplate("scenes/" + name + ".json", error);
}

ContentLibrary::ValidationReport ContentLibrary::validateAll(const ValidationRules& rules) {
    ValidationReport report;
    // Files that share a broken template each return its problems, so repeats are dropped.
    const auto record = [&](std::vector<std::string>& found) {
        for (std::string& problem : found)
            if (std::find(report.problems.begin(), report.problems.end(), problem) ==
                report.problems.end())
                report.problems.push_back(std::move(problem));
    };
    for (const char* directory : {"scenes", "prefabs", "levels"})
        for (const std::string& file : listFiles(directory)) {
            ++report.filesChecked;
            std::vector<std::string> found;
            loadTemplate(file, found);
            record(found);
        }
    // Most likely a wrong --content directory; nothing could be played from it.
    if (report.filesChecked == 0)
        report.problems.push_back(
            fmt::format("{}: no object files (scenes/, prefabs/ or levels/ hold no .json file)",
                        contentDir_.string()));
    // Rules run after the files were loaded, against the filled caches. A rule that throws a
    // standard exception counts as one problem and does not stop the others; what it had found
    // before is kept.
    for (const auto& [name, rule] : rules.rules()) {
        std::vector<std::string> found;
        try {
            rule(*this, found);
        } catch (const std::exception& e) {
            found.push_back(fmt::format("validation rule {} failed: {}", name, e.what()));
        }
        record(found);
    }
    return report;
}

}  // namespace engine
