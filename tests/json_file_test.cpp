/*
 * Checks that JSON input which cannot be used ends in a false or empty result and an error text
 * that says where or why. The first test calls parseJson directly with overflowing numbers,
 * repeated keys, nesting past the limit and cut-off text. The second writes bad numbers to a file
 * and passes it to the loaders of input scripts, animation clips, materials and physics settings,
 * which must report them in the same way.
 */
#include "engine/content/json_file.h"
#include "engine/anim/animation.h"
#include "engine/input/input_script.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(JsonFileTest, RefusesWhatTheLibraryWouldTakeQuietlyOrThrowAbout) {
    // One level past the limit, against exactly the limit below, so the pair pins the boundary
    // from both sides.
    const std::string deep =
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    const std::string deepEnough =
        std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    // Places are given as JSON pointers, where a slash inside a key is written ~1, so the key a/b
    // shows as /a~1b. In the cut-off text the 7 characters are read and the error is at column 8,
    // just past them.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"t": 1e400})", "number overflow parsing '1e400'"},
        {R"([{"t": -1e400}])", "number overflow parsing '-1e400'"},
        {R"({"a": 1, "a": 2})", "/a: duplicate key \"a\""},
        {R"({"children": [{"name": "x"}, {"name": "y", "tag": "t", "name": "z"}]})",
         "/children/1/name: duplicate key \"name\""},
        {R"({"a/b": {"k": 1, "k": 1}})", "/a~1b/k: duplicate key \"k\""},
        {deep, "/0/0/0"},
        {"{\"a\": 1", "parse error at line 1, column 8"},
    };
    for (const auto& [text, expected] : cases) {
        // The nested text is long, so only its first 80 characters go into the trace.
        SCOPED_TRACE(text.substr(0, 80));
        Json json;
        std::string error;
        EXPECT_FALSE(parseJson(text, json, error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
    Json json;
    std::string error;
    EXPECT_TRUE(parseJson(deepEnough, json, error)) << error;
    // The same key in different objects, comments and a large finite number are fine.
    EXPECT_TRUE(parseJson(R"({"a": {"k": 1}, "b": {"k": 2} /* note */, "c": 1e300})", json, error))
        << error;
    // Repeated keys are looked for within one object, so the k in a neither blocks nor replaces
    // the k in b.
    EXPECT_EQ(json["b"]["k"], 2);
}

// Every loader of designer files reports a number beyond a double (or a float) as a problem
// instead of ending the process (the content library puts the file's name in front).
TEST(JsonFileTest, OverflowingNumbersInEveryFileKindAreNamedProblems) {
    const TempDir temp;
    const fs::path& dir = temp.path();
    struct Case {
        const char* text;
        // The loaders return an optional, a pointer or a bool; the lambdas below reduce these to
        // success or failure so that one loop can run them all.
        std::function<bool(const fs::path&, std::string&)> load;
        const char* expected;
    };
    const auto script = [](const fs::path& f, std::string& e) {
        return InputScript::load(f, e).has_value();
    };
    const auto clip = [](const fs::path& f, std::string& e) {
        return AnimationClip::load(f, e) != nullptr;
    };
    const auto material = [](const fs::path& f, std::string& e) {
        return Material::load(f, e) != nullptr;
    };
    const auto physics = [](const fs::path& f, std::string& e) {
        PhysicsSettings settings;
        return PhysicsSettings::load(f, settings, e);
    };
    // A number can fail at two stages. 1e400 is beyond a double, so parsing stops without a path.
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so the loader finds
    // it and names its place.
    const Case cases[] = {
        {R"([{"t": 1e400, "type": "down", "x": 0, "y": 0}])", script, "number overflow"},
        {R"({"length": 1e400})", clip, "number overflow"},
        {R"({"length": 1e300})", clip, "/length: expected a positive number"},
        {R"({"length": 1, "tracks": [{"path": "", "property": "position",
             "keys": [[0, 1e39, 0, 0]]}]})",
         clip, "/tracks/0/keys/0: 1e+39 is beyond the range of a float"},
        {R"({"baseColor": [1, 1, 1e400]})", material, "number overflow"},
        {R"({"gravity": [0, -1e39, 0]})", physics, "/gravity/1: -1e+39 is beyond the range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path file = dir / "file.json";
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the loader opens it. The same file is overwritten for each case.
        std::ofstream(file, std::ios::trunc) << c.text;
        std::string error;
        EXPECT_FALSE(c.load(file, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace engine
