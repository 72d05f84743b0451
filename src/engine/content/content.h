#pragma once

#include "engine/content/registry.h"
#include "engine/core/scenes.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class ContentLibrary;
class World;

// Object files (templates, scenes, levels) are JSON trees, comments allowed:
//
//   { "name": "Gate", "tag": "Gate", "layer": 0, "active": true,
//     "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//     "survivesSceneChange": false,
//     "components": [ { "type": "Gate", "enabled": true, "value": 2, "label": "#Label:TextMesh" }
//     ], "children": [ { ...object... },
//                   { "template": "prefabs/coin.json", "name": "Coin1", "position": [1, 0, 4],
//                     "override": { "Coin": { "value": 10 }, "Label:TextMesh": { "text": "x2" } } }
//                     ] }
//
// Every key is optional; unknown keys are errors. In a component, "type" and "enabled" are the
// loader's; every other key names a registered field of that type. An object with "template" starts
// as a copy of that file's tree; its other keys then apply to the copy's root (components and
// children are added) and "override" sets fields of the copy's components, keyed "Type" (the root's
// first component of that type) or "Child/Path:Type". References in a file's fields are resolved
// against that file: "#" is its root, "#A/B" an object below it, "#A/B:Type" a component there;
// "prefabs/x.json" is the shared template of that file. Content paths are relative to the
// content directory.
//
// Problems read "FILE: JSONPATH: reason", FILE relative to the content directory and JSONPATH a
// JSON pointer into FILE (the nested template's own file for problems inside one).

// Cross-file checks run by validateAll after every file has loaded. A rule appends one line per
// problem, in the same "FILE: JSONPATH: reason" form where it can.
using ValidationRule =
    std::function<void(class ContentLibrary&, std::vector<std::string>& problems)>;

class ValidationRules {
  public:
    // The rules game code registers with ENGINE_VALIDATION_RULE.
    static ValidationRules& global();

    void add(std::string name, ValidationRule rule);
    const std::vector<std::pair<std::string, ValidationRule>>& rules() const { return rules_; }

  private:
    std::vector<std::pair<std::string, ValidationRule>> rules_;
};

// Templates and assets loaded from a content directory, each built or loaded once and kept for
// the run. Templates are hidden objects of `world`; the library must not outlive it. Scenes are
// the files scenes/NAME.json, by NAME; a scene's root's children become the scene's roots.
class ContentLibrary : public SceneSource {
  public:
    ContentLibrary(World& world, std::filesystem::path contentDir);
    ~ContentLibrary() override;  // removes the templates it built
    ContentLibrary(const ContentLibrary&) = delete;
    ContentLibrary& operator=(const ContentLibrary&) = delete;

    const std::filesystem::path& contentDir() const { return contentDir_; }

    // The template built from an object file ("prefabs/coin.json"). On failure: null, every
    // problem found is appended to `problems`, and nothing of the file stays in the world. A
    // failed file keeps failing with the same problems for the rest of the run.
    GameObject* loadTemplate(std::string_view path, std::vector<std::string>& problems);
    // The same with the first problem only (and a count of the others).
    GameObject* loadTemplate(std::string_view path, std::string& error);

    using AssetLoad = LoadContext::AssetLoad;
    // An asset by content path, loaded by `load` from the resolved file once per (type, path).
    std::shared_ptr<void> loadAsset(std::type_index type, std::string_view path,
                                    const AssetLoad& load, std::string& error);
    template <typename A>
    std::shared_ptr<A> loadAsset(std::string_view path, std::string& error) {
        return std::static_pointer_cast<A>(loadAsset(
            std::type_index(typeid(A)), path,
            [](const std::filesystem::path& file, std::string& err) -> std::shared_ptr<void> {
                return A::load(file, err);
            },
            error));
    }

    // Content paths of the .json files under `directory` (recursively), sorted.
    std::vector<std::string> listFiles(std::string_view directory) const;

    const std::set<std::string>& sceneNames() const { return sceneNames_; }
    bool hasScene(const std::string& name) const override;
    GameObject* sceneTemplate(const std::string& name, std::string& error) override;

    struct ValidationReport {
        size_t filesChecked = 0;
        std::vector<std::string> problems;  // each once, in the order found
    };
    // Loads every object file under scenes/, prefabs/ and levels/ (and with them every asset
    // they name), then runs `rules`.
    ValidationReport validateAll(const ValidationRules& rules = ValidationRules::global());

  private:
    friend class ContentBuilder;

    struct ParsedFile {
        Json json;
        std::string problem;  // set when the file could not be read or parsed
    };
    // Normalised content path, or empty with `error` when `path` leaves the content directory.
    static std::string normalise(std::string_view path, std::string& error);
    bool exists(const std::string& path) const;
    const ParsedFile& parsed(const std::string& path);
    // The root of a template whose build is under way (its fields may point at it), or null.
    GameObject* rootUnderConstruction(const std::string& path) const;

    World& world_;
    std::filesystem::path contentDir_;
    std::set<std::string> sceneNames_;
    std::map<std::string, std::unique_ptr<ParsedFile>> parsedFiles_;
    std::map<std::string, GameObject*> templates_;
    std::map<std::string, std::vector<std::string>> failedTemplates_;
    // Builds under way, innermost last, with their roots once made.
    std::vector<std::pair<std::string, GameObject*>> building_;
    // Templates finished while an outer build is still under way: they may point into it, so
    // they go with it if it fails.
    std::vector<std::string> provisional_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> assets_;
    std::map<std::pair<std::type_index, std::string>, std::string> failedAssets_;
};

namespace detail {
struct StaticValidationRule {
    StaticValidationRule(const char* name, ValidationRule rule) {
        ValidationRules::global().add(name, std::move(rule));
    }
};
}  // namespace detail

// In game code:  ENGINE_VALIDATION_RULE(CatalogueNotEmpty) { if (...) problems.push_back(...); }
#define ENGINE_VALIDATION_RULE(Name)                                                            \
    static void engineValidationRule_##Name(::engine::ContentLibrary& content,                  \
                                            std::vector<std::string>& problems);                \
    static ::engine::detail::StaticValidationRule engineValidationRuleRegistration_##Name(      \
        #Name, engineValidationRule_##Name);                                                    \
    static void engineValidationRule_##Name([[maybe_unused]] ::engine::ContentLibrary& content, \
                                            [[maybe_unused]] std::vector<std::string>& problems)

}  // namespace engine
