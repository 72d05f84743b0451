/*
 * Loads JSON object files through a content library and checks the objects, references, assets and
 * problem messages that come out. Two small component types registered here supply the fields that
 * fixtures fill, and a counting text asset shows when a file is really read. The fixture-based
 * tests read the "loader" directory, while most error tests read "errors" or a temporary directory
 * written on the spot. Load counters and the registered rule's counter are process-wide, so tests
 * compare differences instead of absolute values. Validation tests run the same loader over whole
 * directories and then apply rule functions to the library.
 */
#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "temp_dir.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using engine::Component;
using engine::ContentLibrary;
using engine::GameObject;
using engine::Ref;
using engine::Vec3;

// The enumerators take the values 0 and 1. One fixture gives the operand as a number instead of a
// name, so reordering them changes what that file means.
enum class Operand { Add, Mul };

// A text file as an asset; counts its loads so tests can see the cache at work.
struct TextAsset {
    std::string text;
    // Shared by the whole process and not reset between tests. A test takes the value first and
    // checks the difference, which keeps it independent of which tests ran earlier.
    static inline int loads = 0;
    static std::shared_ptr<TextAsset> load(const fs::path& file, std::string& error) {
        // Counted before the file is read, so a failed attempt counts too.
        ++loads;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // A file that can't be opened leaves the buffer empty just as an empty file does, so both
        // end here. The text put in error becomes the tail of the library's message, as in
        // "notes/empty.txt did not load: empty note".
        if (text.str().empty()) {
            error = "empty note";
            return nullptr;
        }
        return std::make_shared<TextAsset>(TextAsset{text.str()});
    }
};

// The target for typed component references: a field can point at this component instead of at its
// object. Its two plain values also let tests tell one copy's marker from another's.
class ContentMarker : public Component {
    ENGINE_COMPONENT(ContentMarker)
  public:
    int32_t value = 0;
    std::string text;
};

// Carries one field for each kind of value the tests load: numbers, text, lists, an enum, a
// vector, references to objects and components, and a shared asset. The defaults differ from what
// the tree fixture gives, so a field the loader skipped shows up as a failed check.
class ContentProbe : public Component {
    ENGINE_COMPONENT(ContentProbe)
  public:
    int32_t count = 0;
    float speed = 0.0f;
    std::string label;
    std::vector<int32_t> steps;
    // Starts as Add so that the Mul expected by the tests must have come from the file.
    Operand operand = Operand::Add;
    Vec3 offset{0.0f};
    Ref<GameObject> target;
    Ref<ContentMarker> marker;
    // Entries may be null. A null entry keeps its place, so the list's length and the positions of
    // the others don't shift.
    std::vector<Ref<GameObject>> targets;
    std::shared_ptr<TextAsset> note;
};

}  // namespace

// This specialization belongs to a template in namespace engine, so it has to stand outside the
// unnamed namespace that holds Operand.
template <>
struct engine::EnumNames<Operand> {
    // Listed in enumerator order, so position 1 is "Mul" and matches Operand::Mul. A new
    // enumerator needs its name at the same position.
    static constexpr std::array names{"Add", "Mul"};
};

// The strings are the keys that object files use for these fields. Renaming one here without the
// fixtures turns it into an unknown field.
ENGINE_REGISTER_COMPONENT(ContentMarker) {
    type.field("value", &ContentMarker::value).field("text", &ContentMarker::text);
}

// A member left out of this chain can't be set from a file, and its key would be reported as in
// "ContentProbe has no field". References and the asset go through the same call as plain values,
// since the member's type decides how the value is read.
ENGINE_REGISTER_COMPONENT(ContentProbe) {
    type.field("count", &ContentProbe::count)
        .field("speed", &ContentProbe::speed)
        .field("label", &ContentProbe::label)
        .field("steps", &ContentProbe::steps)
        .field("operand", &ContentProbe::operand)
        .field("offset", &ContentProbe::offset)
        .field("target", &ContentProbe::target)
        .field("marker", &ContentProbe::marker)
        .field("targets", &ContentProbe::targets)
        .field("note", &ContentProbe::note);
}

namespace {

// The data directory comes from a macro set by the build, which keeps the tests independent of the
// working directory.
const fs::path kContentData = fs::path(BLASTLINE_TEST_DATA) / "content";

// Looks up a descendant by a slash-separated path such as "Body/Head". Throwing on a missing
// object ends the test with the path in the message, where returning a reference through a null
// pointer would be undefined behaviour.
GameObject& child(GameObject& object, std::string_view path) {
    engine::Transform* found = object.transform().find(path);
    if (!found) throw std::runtime_error("no child " + std::string(path));
    return found->gameObject();
}

// Compares component by component with an absolute tolerance, because rotations and scales bring
// float rounding that an exact comparison would reject.
void expectNear(const Vec3& actual, const Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// GoogleTest builds a new fixture object for each test, so every test here starts with an empty
// world and a library that has loaded nothing.
class ContentTest : public ::testing::Test {
  protected:
    // Returns a usable template or leaves the test. The expectation first records the first
    // problem, then the throw stops the caller, which dereferences the result without checking it.
    GameObject* load(const std::string& path) {
        std::vector<std::string> problems;
        GameObject* root = content.loadTemplate(path, problems);
        EXPECT_NE(root, nullptr) << path << ": " << (problems.empty() ? "" : problems.front());
        if (!root) throw std::runtime_error(path + " did not load");
        return root;
    }

    // Must be declared before content, which is built from this engine's world. Members are
    // destroyed in reverse order, so the library goes before the world it refers to.
    engine::Engine engine;
    ContentLibrary content{engine.world(), kContentData / "loader"};
};

// Follows one file through the whole loader: object settings first, then the child tree, then
// every field of the probe, and finally the cache.
TEST_F(ContentTest, BuildsTheTreeWithTransformsFlagsAndEveryFieldKind) {
    const int loadsBefore = TextAsset::loads;
    GameObject& tree = *load("prefabs/tree.json");
    EXPECT_TRUE(tree.isTemplate());
    EXPECT_EQ(tree.name(), "Tree");
    EXPECT_EQ(tree.tag(), "Gate");
    EXPECT_EQ(tree.layer(), 3);
    expectNear(tree.transform().localPosition(), {1, 2, 3});
    expectNear(tree.transform().localEulerAngles(), {0, 90, 0});
    expectNear(tree.transform().localScale(), {2, 2, 2});

    // An assertion that stops the test, because the next lines index children 0 and 1.
    ASSERT_EQ(tree.transform().childCount(), 2);
    GameObject& body = tree.transform().child(0)->gameObject();
    GameObject& hidden = tree.transform().child(1)->gameObject();
    GameObject& head = child(tree, "Body/Head");
    EXPECT_EQ(body.name(), "Body");
    EXPECT_EQ(head.layer(), 31);
    EXPECT_TRUE(body.activeSelf());
    EXPECT_FALSE(hidden.activeSelf());
    EXPECT_EQ(hidden.tag(), "Secret");
    // Body gives no tag, so it keeps the default "Untagged"; the parent's "Gate" isn't inherited.
    EXPECT_EQ(body.tag(), "Untagged");

    auto* probe = tree.getComponent<ContentProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 7);
    EXPECT_FLOAT_EQ(probe->speed, 2.5f);
    EXPECT_EQ(probe->label, "hello");
    EXPECT_EQ(probe->steps, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(probe->operand, Operand::Mul);
    expectNear(probe->offset, {0.5f, 0, -1});
    // Forward references: Body and Head come after the probe in the file.
    EXPECT_EQ(probe->target.get(), &head);
    EXPECT_EQ(probe->marker.get(), body.getComponent<ContentMarker>());
    // The length is checked before indexing. It is 3 although the last entry is null, which shows
    // that null in the list is kept and not dropped.
    ASSERT_EQ(probe->targets.size(), 3u);
    EXPECT_EQ(probe->targets[0].get(), &tree);
    EXPECT_EQ(probe->targets[1].get(), &hidden);
    EXPECT_EQ(probe->targets[2].get(), nullptr);
    ASSERT_NE(probe->note, nullptr);
    EXPECT_EQ(probe->note->text, "hello note\n");
    // Loading the tree read the note file exactly once.
    EXPECT_EQ(TextAsset::loads - loadsBefore, 1);

    EXPECT_EQ(body.getComponent<ContentMarker>()->value, 5);
    auto* hiddenMarker = hidden.getComponent<ContentMarker>();
    // A component can be switched off in the file while its other fields still load: the value 9
    // is there although the marker is disabled.
    EXPECT_FALSE(hiddenMarker->enabled());
    EXPECT_EQ(hiddenMarker->value, 9);
    EXPECT_EQ(hidden.getComponent<ContentProbe>()->operand, Operand::Mul);  // by number
    EXPECT_EQ(hidden.getComponent<ContentProbe>()->target.get(), &body);

    // Loaded once: the same root on every request, no second build.
    const size_t objects = engine.world().liveObjectCount();
    EXPECT_EQ(load("prefabs/tree.json"), &tree);
    // The path is reduced before the lookup. "prefabs/../prefabs/tree.json" becomes
    // "prefabs/tree.json" and finds the same root, where a lookup by the raw text would build a
    // second tree.
    EXPECT_EQ(load("prefabs/../prefabs/tree.json"), &tree);
    EXPECT_EQ(engine.world().liveObjectCount(), objects);
}

// The row file nests the coin file twice. The test separates three places a value can come from:
// the coin template, the keys written on the instance, and the overrides and additions that the
// row applies to one copy.
TEST_F(ContentTest, NestedTemplatesAreCopiesWithTheirOwnReferencesAndOverrides) {
    const int loadsBefore = TextAsset::loads;
    GameObject& row = *load("prefabs/row.json");
    GameObject& coin1 = child(row, "Coin1");
    GameObject& coin2 = child(row, "Coin2");
    // Asks for the coin file itself, which gives the shared template and not one of the row's
    // copies. Its count must still be 1 after Coin1's override set 10.
    GameObject& shared = *load("prefabs/coin.json");
    EXPECT_NE(&coin1, &shared);
    // A copy nested in a template is itself part of a template and doesn't come alive in the
    // world.
    EXPECT_TRUE(coin1.isTemplate());

    // Instance keys apply to the copy's root.
    expectNear(coin1.transform().localPosition(), {1, 0, 4});
    EXPECT_TRUE(coin1.activeSelf());
    EXPECT_FALSE(coin2.activeSelf());

    // Overrides change the first copy only; a reference in an override is resolved in the
    // file that writes it (the row), one in the template in the copy.
    auto* probe1 = coin1.getComponent<ContentProbe>();
    auto* probe2 = coin2.getComponent<ContentProbe>();
    EXPECT_EQ(probe1->count, 10);
    EXPECT_EQ(probe2->count, 1);
    EXPECT_EQ(shared.getComponent<ContentProbe>()->count, 1);
    EXPECT_EQ(probe1->target.get(), &coin2);
    // The coin template's own reference to its Label has to follow the copy. If it kept pointing
    // at the shared template, both coins would refer to the same Label.
    EXPECT_EQ(probe2->target.get(), &child(coin2, "Label"));
    EXPECT_EQ(probe1->marker.get(), child(coin1, "Label").getComponent<ContentMarker>());
    EXPECT_EQ(child(coin1, "Label").getComponent<ContentMarker>()->text, "x2");
    EXPECT_EQ(child(coin2, "Label").getComponent<ContentMarker>()->text, "x1");

    // Additions: components after the template's, children after its children.
    ASSERT_EQ(coin2.components().size(), 2u);
    EXPECT_EQ(coin2.getComponent<ContentMarker>()->value, 3);
    ASSERT_EQ(coin2.transform().childCount(), 2);
    EXPECT_EQ(coin2.transform().child(1)->gameObject().name(), "Extra");

    // References from the row into its copies, and to the shared template by path.
    auto* rowProbe = row.getComponent<ContentProbe>();
    EXPECT_EQ(rowProbe->target.get(), &child(coin2, "Label"));
    EXPECT_EQ(rowProbe->marker.get(), child(coin1, "Label").getComponent<ContentMarker>());
    ASSERT_EQ(rowProbe->targets.size(), 1u);
    EXPECT_EQ(rowProbe->targets[0].get(), &shared);

    // Every copy and the shared template share one loaded asset.
    EXPECT_EQ(probe1->note, shared.getComponent<ContentProbe>()->note);
    // Three probes use the note, yet the file was read once for the shared template and both
    // copies together.
    EXPECT_EQ(TextAsset::loads - loadsBefore, 1);
}

// A refers to B and B back to A, so B's reference has to be resolved while A is still unfinished.
// A reference, unlike nesting, is therefore allowed to form a loop, and A may also point at
// itself.
TEST_F(ContentTest, TemplatesMayReferToEachOtherAndThemselves) {
    GameObject& a = *load("prefabs/mutual_a.json");
    GameObject& b = *load("prefabs/mutual_b.json");
    EXPECT_EQ(a.getComponent<ContentProbe>()->target.get(), &b);
    EXPECT_EQ(b.getComponent<ContentProbe>()->target.get(), &a);
    EXPECT_EQ(a.getComponent<ContentProbe>()->targets.at(0).get(), &a);
}

// Moves from template to live object: references within the tree follow the copy, while assets and
// references that lead out of the tree stay as they are.
TEST_F(ContentTest, InstantiatePointsInternalReferencesAtTheCopy) {
    GameObject& tree = *load("prefabs/tree.json");
    GameObject& copy = *engine.world().instantiate(tree);
    EXPECT_FALSE(copy.isTemplate());
    EXPECT_TRUE(copy.activeInHierarchy());
    // The copy comes alive, but a child with its own flag off stays hidden.
    EXPECT_FALSE(child(copy, "Hidden").activeInHierarchy());
    auto* probe = copy.getComponent<ContentProbe>();
    EXPECT_EQ(probe->target.get(), &child(copy, "Body/Head"));
    EXPECT_EQ(probe->marker.get(), child(copy, "Body").getComponent<ContentMarker>());
    // Entry 0 pointed at the template's root, so it must now point at the root of the copy.
    EXPECT_EQ(probe->targets[0].get(), &copy);
    // Compares the pointers, not the text: the copy holds the same loaded asset.
    EXPECT_EQ(probe->note, tree.getComponent<ContentProbe>()->note);

    // A reference to another template stays on that template.
    GameObject& row = *engine.world().instantiate(*load("prefabs/row.json"));
    EXPECT_EQ(row.getComponent<ContentProbe>()->targets[0].get(), load("prefabs/coin.json"));
    EXPECT_EQ(row.getComponent<ContentProbe>()->target.get(), &child(row, "Coin2/Label"));
}

// Checks how files become scenes and what the world holds after one is loaded. The scene file is a
// template like others, but its root serves as a container and its children become the roots of
// the world.
TEST_F(ContentTest, ScenesAreTheFilesUnderScenesByName) {
    // A scene's name is its file name without directory and extension, so scenes/Main.json is
    // "Main". Files outside scenes/ aren't offered as scenes.
    EXPECT_EQ(content.sceneNames(), (std::set<std::string>{"Main"}));
    EXPECT_TRUE(content.hasScene("Main"));
    EXPECT_FALSE(content.hasScene("prefabs/coin"));
    EXPECT_TRUE(child(*load("scenes/Main.json"), "Manager").survivesSceneChange());
    // Lets the scene manager find scenes through the library. The manager receives a plain
    // pointer, so it doesn't keep the library alive.
    engine.scenes().setSource(&content);

    std::string error;
    ASSERT_TRUE(engine.scenes().loadNow("Main", error)) << error;
    EXPECT_EQ(engine.scenes().activeSceneName(), "Main");
    GameObject* manager = engine.world().findObject("Manager");
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->isTemplate());
    // Manager was a child in the file, and has no parent once the scene is loaded because the
    // file's root was left out.
    EXPECT_EQ(manager->transform().parent(), nullptr);
    // The reference leads to the live Child under the live Manager, not into the scene's template.
    EXPECT_EQ(manager->getComponent<ContentProbe>()->target.get(), &child(*manager, "Child"));
    GameObject* pickup = engine.world().findObject("Pickup");
    ASSERT_NE(pickup, nullptr);
    expectNear(pickup->transform().position(), {0, 0, 5});
    EXPECT_EQ(engine.world().findObject("Main"), nullptr);  // the scene's root is not copied

    EXPECT_FALSE(engine.scenes().loadNow("Missing", error));
    // Takes the pointer back before the fixture ends, because content is destroyed ahead of the
    // engine that would still hold it.
    engine.scenes().setSource(nullptr);
}

// Each bad file gives one message naming the file and the JSON path, and leaves nothing built.
TEST(ContentErrorsTest, EachProblemNamesTheFileAndThePath) {
    // The file is relative to the content directory. The problem is the complete text of the first
    // message expected for it.
    struct Case {
        const char* file;
        const char* problem;
    };
    // Messages read as file, JSON path, then reason, with array positions counted from 0:
    // /children/0/components/0/count is the count of the first component on the first child. The
    // file named is the one where the fault is written, which may differ from the one requested:
    // loading cycle_a.json reports cycle_b.json, since B holds the link that closes the loop.
    // Where a single element is wrong the path goes down to it, as in steps/2 for the third step.
    const Case cases[] = {
        {"prefabs/wrong_type.json",
         "prefabs/wrong_type.json: /children/0/components/0/count: expected integer, got string"},
        {"prefabs/unknown_field.json",
         "prefabs/unknown_field.json: /components/0/cuont: ContentProbe has no field \"cuont\""},
        {"prefabs/unknown_type.json",
         "prefabs/unknown_type.json: /components/0/type: unknown component type \"Nope\""},
        {"prefabs/unknown_key.json",
         "prefabs/unknown_key.json: /children/0/nmae: unknown key \"nmae\""},
        {"prefabs/bad_layer.json", "prefabs/bad_layer.json: /layer: layer must be 0 to 31, got 40"},
        {"prefabs/missing_template.json",
         "prefabs/missing_template.json: /children/1/template: no file prefabs/missing.json"},
        {"prefabs/missing_reference.json",
         "prefabs/missing_reference.json: /components/0/target: no file prefabs/missing.json"},
        {"prefabs/missing_asset.json",
         "prefabs/missing_asset.json: /components/0/note: no file notes/missing.txt"},
        {"prefabs/bad_asset.json",
         "prefabs/bad_asset.json: /components/0/note: notes/empty.txt did not load: empty note"},
        {"prefabs/bad_path.json",
         "prefabs/bad_path.json: /components/0/target: no object \"#Body/Nose\" in "
         "prefabs/bad_path.json"},
        {"prefabs/bad_element.json",
         "prefabs/bad_element.json: /components/0/steps/2: expected integer, got string"},
        {"prefabs/bad_enum.json",
         "prefabs/bad_enum.json: /components/0/operand: unknown value \"Div\""},
        {"prefabs/syntax.json",
         "prefabs/syntax.json: parse error at line 3, column 9: syntax error while parsing "
         "object - unexpected string literal; expected '}'"},
        {"prefabs/cycle_a.json",
         "prefabs/cycle_b.json: /children/0/template: template cycle: prefabs/cycle_a.json -> "
         "prefabs/cycle_b.json -> prefabs/cycle_a.json"},
        // Inside a nested template: that template's own file and path.
        {"prefabs/nested_bad.json",
         "prefabs/wrong_type.json: /children/0/components/0/count: expected integer, got string"},
        {"prefabs/missing.json", "prefabs/missing.json: no such file"},
        {"scenes/Rooted.json",
         "scenes/Rooted.json: /components: a scene's root takes no components (its children "
         "become the scene)"},
        // Paths that leave the content directory, though a file is there (the loader's own).
        {"prefabs/escape_template.json",
         "prefabs/escape_template.json: /children/0/template: \"../loader/prefabs/coin.json\" "
         "leaves the content directory"},
        {"prefabs/escape_reference.json",
         "prefabs/escape_reference.json: /components/0/target: "
         "\"prefabs/../../loader/prefabs/coin.json\" leaves the content directory"},
        {"prefabs/escape_asset.json",
         "prefabs/escape_asset.json: /components/0/note: \"../loader/notes/hello.txt\" leaves "
         "the content directory"},
        {"prefabs/absolute_reference.json",
         "prefabs/absolute_reference.json: /components/0/target: \"/prefabs/wrong_type.json\" "
         "is not a content path (one relative to the content directory)"},
        // Values the code that lays out, moves or draws them could not survive.
        {"prefabs/truck_grid.json",
         "prefabs/truck_grid.json: /components/0/xMax: must be from 1 to 100, got 65536"},
        {"prefabs/grid_count.json",
         "prefabs/grid_count.json: /components/0/count: must be from 0 to 10000, got 2000000000"},
        {"prefabs/grid_size.json",
         "prefabs/grid_size.json: /components/0/columns: must be from 1 to 1000, got 65536"},
        {"prefabs/grid_spacing.json",
         "prefabs/grid_spacing.json: /components/0/spacing/2: must be from -1000 to 1000, got "
         "1000000"},
        {"prefabs/path_spacing.json",
         "prefabs/path_spacing.json: /children/1/components/0/spacing: must be from 0.01 to "
         "10000, got 0.001"},
        {"prefabs/path_copies.json",
         "prefabs/path_copies.json: /children/1/components/0: more than 10000 copies fit along "
         "the path at spacing 0.05: give a count or a wider spacing"},
        {"prefabs/short_road.json",
         "prefabs/short_road.json: /children/0/components/0: a road needs at least 2 distinct "
         "points, got 1"},
        {"prefabs/no_road.json",
         "prefabs/no_road.json: /components/0: a road needs at least 2 distinct points, got 0"},
        {"prefabs/fast_player.json",
         "prefabs/fast_player.json: /components/0/speed: must be from -1000 to 1000, got "
         "1000000"},
        // Operations named in content: each must be one its receiver declares.
        {"prefabs/unknown_button_operation.json",
         "prefabs/unknown_button_operation.json: /children/1/components/0/onClick/1/operation: "
         "ActiveToggle has no operation \"Togle\" (its operations: Toggle)"},
        {"prefabs/unknown_trigger_operation.json",
         "prefabs/unknown_trigger_operation.json: /children/0/components/0/operation: "
         "ActiveToggle has no operation \"Show\" (its operations: Toggle)"},
        {"prefabs/unknown_relay_target_operation.json",
         "prefabs/unknown_relay_target_operation.json: /components/1/targetOperation: "
         "ActiveToggle has no operation \"Flip\" (its operations: Toggle)"},
        {"prefabs/unknown_relay_operation.json",
         "prefabs/unknown_relay_operation.json: /children/0/components/0/onClick/0/operation: "
         "OperationRelay has no operation \"Close\" (its operations: Open)"},
        {"prefabs/unknown_event_operation.json",
         "prefabs/unknown_event_operation.json: /components/1/states/0/clip: state \"Wave\": "
         "the event at 1 s calls \"OnWaved\", which no component on \"Figure\" declares "
         "(their operations: ActiveToggle (Toggle))"},
        {"prefabs/huge_scale.json",
         "prefabs/huge_scale.json: /children/0/scale/1: must be from -10000 to 10000, got "
         "1000000"},
    };
    // One engine and one library serve all the cases, so a failure must not disturb the files
    // loaded after it.
    engine::Engine engine;
    ContentLibrary content(engine.world(), kContentData / "errors");
    for (const Case& c : cases) {
        // Adds the file name to failures inside the loop, which would otherwise all point at the
        // same code.
        SCOPED_TRACE(c.file);
        // Taken for each case so that the later comparison shows whether this file left objects
        // behind.
        const size_t objects = engine.world().liveObjectCount();
        std::vector<std::string> problems;
        EXPECT_EQ(content.loadTemplate(c.file, problems), nullptr);
        // Stops the test on an empty list, because front() on an empty vector is undefined
        // behaviour.
        ASSERT_FALSE(problems.empty());
        // Compares the first message alone, as a file may yield more than one.
        EXPECT_EQ(problems.front(), c.problem);
        EXPECT_EQ(engine.world().liveObjectCount(), objects);

        // A failed file keeps failing the same way; the short form leads with the same problem.
        std::string error;
        // This overload gathers the outcome into one string. The check uses starts_with because
        // more text may follow the first problem.
        EXPECT_EQ(content.loadTemplate(c.file, error), nullptr);
        EXPECT_TRUE(error.starts_with(c.problem)) << error;
    }
}

// Covers two files that refer to each other when one of them is broken. Keeping B after A fails
// would leave a reference to a root that no longer exists.
TEST(ContentErrorsTest, AFailedTemplateTakesTheTemplatesThatPointIntoItAlong) {
    engine::Engine engine;
    ContentLibrary content(engine.world(), kContentData / "errors");
    const std::string aProblem =
        "prefabs/mutual_bad_a.json: /components/0/count: expected integer, got string";
    // b is built while a is and points at a's root; when a fails b must not stay behind.
    std::vector<std::string> problems;
    EXPECT_EQ(content.loadTemplate("prefabs/mutual_bad_a.json", problems), nullptr);
    // One message is expected: B is removed along with A without a problem of its own in this
    // list.
    EXPECT_EQ(problems, std::vector<std::string>{aProblem});
    EXPECT_EQ(engine.world().liveObjectCount(), 0u);

    problems.clear();
    // Coming from the other side, B is the requested file. A's own error comes first because it is
    // found while B's reference is being resolved, and B then reports that its target did not
    // load.
    EXPECT_EQ(content.loadTemplate("prefabs/mutual_bad_b.json", problems), nullptr);
    EXPECT_EQ(problems,
              (std::vector<std::string>{aProblem,
                                        "prefabs/mutual_bad_b.json: /components/0/target: "
                                        "template prefabs/mutual_bad_a.json did not load"}));
    EXPECT_EQ(engine.world().liveObjectCount(), 0u);
}

// The override names an object that the nested template lacks, and that template has a wrong field
// type too. Both problems must be reported, in a fixed order.
TEST(ContentErrorsTest, OverrideTargetsMustExist) {
    engine::Engine engine;
    ContentLibrary content(engine.world(), kContentData / "errors");
    std::vector<std::string> problems;
    // The result is ignored because this test is about the list of problems and its order.
    content.loadTemplate("prefabs/bad_override.json", problems);
    // Problems of the building pass come before those of the field pass.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "prefabs/bad_override.json: /children/0/override/Nope:ContentProbe: "
                            "no object \"Nope\" in prefabs/wrong_type.json",
                            "prefabs/wrong_type.json: /children/0/components/0/count: expected "
                            "integer, got string"}));
}

// Validates a whole directory of broken files together with two rules made for the test, and
// checks that problems met along several routes are merged.
TEST(ContentValidationTest, CollectsEveryProblemOnceAndRunsTheRules) {
    engine::Engine engine;
    ContentLibrary content(engine.world(), kContentData / "errors");
    engine::ValidationRules rules;
    // Pushes a problem that loading has already produced, to test the merging, and then one that
    // no file produces, to show that a rule's own findings reach the report.
    rules.add("LooksAtTemplates", [](ContentLibrary& library, std::vector<std::string>& problems) {
        std::string error;
        if (!library.loadTemplate("prefabs/wrong_type.json", error)) problems.push_back(error);
        problems.push_back("levels/catalogue.json: /levels: the catalogue is empty");
    });
    // An exception from a rule must not escape from validateAll. It becomes the problem
    // "validation rule Throws failed: boom".
    rules.add("Throws",
              [](ContentLibrary&, std::vector<std::string>&) { throw std::runtime_error("boom"); });
    const auto report = content.validateAll(rules);

    // The one file beyond those under prefabs/ is scenes/Rooted.json.
    EXPECT_EQ(report.filesChecked, content.listFiles("prefabs").size() + 1);
    // Counts exact matches, so 1 means that the problem is present and also that it isn't
    // repeated.
    const auto has = [&](std::string_view problem) {
        return std::count(report.problems.begin(), report.problems.end(), problem);
    };
    // Found through nested_bad.json, bad_override.json, its own file and the rule: listed once.
    EXPECT_EQ(has("prefabs/wrong_type.json: /children/0/components/0/count: expected integer, "
                  "got string"),
              1);
    EXPECT_EQ(has("prefabs/unknown_key.json: /children/0/nmae: unknown key \"nmae\""), 1);
    EXPECT_EQ(has("prefabs/bad_layer.json: /layer: layer must be 0 to 31, got 40"), 1);
    EXPECT_EQ(has("scenes/Rooted.json: /components: a scene's root takes no components (its "
                  "children become the scene)"),
              1);
    EXPECT_EQ(has("levels/catalogue.json: /levels: the catalogue is empty"), 1);
    EXPECT_EQ(has("validation rule Throws failed: boom"), 1);
    // One per broken file (the cycle from each of its ends, each grid size beyond its range, the
    // tiny path spacing for itself and for the copies it makes, each unknown operation) and the
    // rules' two.
    EXPECT_EQ(report.problems.size(), 43u);
}

// Object files nested `depth` levels deep through "children".
std::string nestedChildren(size_t depth) {
    // Builds the text with loops, so depth isn't limited by the call stack. A depth of 2 gives
    // {"children": [{"children": [{}]}]}: two wrapping objects around an empty one.
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "{\"children\": [";
    text += "{}";
    for (size_t i = 0; i < depth; ++i)
        text += "]}";
    return text;
}

// Depth 100 has to load, while 10000 and 20000 have to be refused with an ordinary problem instead
// of exhausting the stack.
TEST(ContentErrorsTest, NestingIsBoundedWithAClearProblem) {
    TempDir dir;
    fs::create_directories(dir.path() / "prefabs");
    // Each output stream is a temporary, so it is closed and its data written by the end of the
    // statement, before the library reads the file.
    for (const size_t depth : {100, 10000, 20000})
        std::ofstream(dir.path() / "prefabs" / fmt::format("deep{}.json", depth))
            << nestedChildren(depth);
    engine::Engine engine;
    ContentLibrary content(engine.world(), dir.path());
    std::vector<std::string> problems;
    EXPECT_NE(content.loadTemplate("prefabs/deep100.json", problems), nullptr);
    EXPECT_EQ(problems, std::vector<std::string>{});
    for (const size_t depth : {10000, 20000}) {
        const std::string file = fmt::format("prefabs/deep{}.json", depth);
        problems.clear();
        EXPECT_EQ(content.loadTemplate(file, problems), nullptr);
        // Exactly one problem is expected, so reading stops at the limit and doesn't report the
        // levels below it.
        ASSERT_EQ(problems.size(), 1u);
        // Checks the two ends of the message, because the path between them repeats /children/0
        // many times.
        EXPECT_TRUE(problems[0].starts_with(file + ": /children/0/children/0/"));
        EXPECT_TRUE(problems[0].ends_with(": nested deeper than 256 levels")) << problems[0];
    }
}

// A directory with nothing to check must not pass as a success. The text file shows that other
// extensions don't count as object files.
TEST(ContentValidationTest, AContentDirectoryWithoutObjectFilesIsAProblem) {
    TempDir dir;
    fs::create_directories(dir.path() / "prefabs");
    std::ofstream(dir.path() / "prefabs" / "notes.txt") << "not an object file";
    engine::Engine engine;
    ContentLibrary content(engine.world(), dir.path());
    // Passes a rule set of its own, so the expected list holds just the problem about the
    // directory.
    const auto report = content.validateAll(engine::ValidationRules());
    EXPECT_EQ(report.filesChecked, 0u);
    EXPECT_EQ(report.problems,
              std::vector<std::string>{
                  dir.path().string() +
                  ": no object files (scenes/, prefabs/ or levels/ hold no .json file)"});
}

// Grows by one per run of the rule below and is never reset. Any test that calls validateAll
// without a rule set may raise it.
int registeredRuleRuns = 0;

}  // namespace

// Registered the way game code does; it only counts its runs, so other tests are unaffected.
ENGINE_VALIDATION_RULE(ContentTestRegisteredRule) {
    ++registeredRuleRuns;
}

namespace {

// Calling validateAll without an argument uses the rules registered in the program, including the
// one above. The difference of 1 shows that a rule runs once per validation and not once per file.
TEST(ContentValidationTest, TheLoaderFixturesAreCleanUnderTheRegisteredRules) {
    engine::Engine engine;
    ContentLibrary content(engine.world(), kContentData / "loader");
    const int runsBefore = registeredRuleRuns;
    const auto report = content.validateAll();
    // The six are tree, row, coin, mutual_a and mutual_b under prefabs/, and scenes/Main. A new
    // file under loader/ changes this number.
    EXPECT_EQ(report.filesChecked, 6u);
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    EXPECT_EQ(registeredRuleRuns - runsBefore, 1);
}

}  // namespace

namespace {

// A ranged field takes its bounds themselves, as the schema's minimum and maximum do, and
// nothing beyond them; a bound given in decimal counts as the float it reads as.
TEST(FieldRanges, TheBoundsThemselvesAreWithin) {
    std::string error;
    // Whole numbers on and just beyond both ends: 1 and 100 pass, 0 and 101 don't.
    const engine::FieldRange whole{1.0, 100.0};
    for (const auto& [value, within] :
         {std::pair<int64_t, bool>{1, true}, {100, true}, {0, false}, {101, false}})
        EXPECT_EQ(engine::checkFieldRange(value, whole, error), within) << value;
    // The nearest float to 0.01 is slightly smaller, about 0.0099999998, so comparing it with the
    // double 0.01 directly would refuse the bound itself. At the other end 10000.001f is the next
    // float above 10000, which makes it the closest value that must fail.
    const engine::FieldRange fraction{0.01, 10000.0};
    for (const auto& [value, within] :
         {std::pair{0.01f, true}, {10000.0f, true}, {0.0099f, false}, {10000.001f, false}})
        EXPECT_EQ(engine::checkFieldRange(value, fraction, error), within) << value;
}

}  // namespace
