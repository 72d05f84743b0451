/*
 * Checks the generated JSON schemas with ajv, a validator independent of the game's own loader.
 * For each test the fixture writes the schemas into a temporary folder. One test copies the
 * shipped content there as plain JSON and expects ajv to pass it; the other writes small faulty
 * documents and expects each to be named invalid. Both walk kSchemaFolders and start ajv once per
 * schema, through runAjv(), which hands back the exit code and the captured text.
 */
#include "devtools/content_schemas.h"
#include "engine/content/json_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the
// test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Also the base that copied files are made relative to, so their folders survive in the copy.
const fs::path kShippedContent = BLASTLINE_DEFAULT_CONTENT;

// An exitCode of -1 means that ajv did not start or did not exit normally, so it can't be mistaken
// for success.
struct AjvRun {
    int exitCode = -1;
    std::string output;
};

// Runs ajv (no shell) with its standard output and error captured.
AjvRun runAjv(const std::vector<std::string>& arguments, const fs::path& outputFile) {
    // The first entry doubles as the program to start. posix_spawn does not search PATH, so it has
    // to be a path to the file.
    std::vector<std::string> argv = {BLASTLINE_AJV, "validate", "--spec=draft2020"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    // These pointers lead into the strings of argv, which must stay alive and unchanged until the
    // spawn call.
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order added: output goes to the file first, then
    // error is made a duplicate of it. Sharing one open file keeps the two from overwriting each
    // other, and O_TRUNC drops the text of the previous run.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    AjvRun run;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        // Waiting first means that ajv has finished writing before the file is read below.
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// Content files carry // comments, which a standard validator refuses: copy each through the
// game's own JSON reader, as plain JSON.
void writePlainCopy(const fs::path& from, const fs::path& to) {
    nlohmann::json json;
    std::string error;
    // A failed ASSERT leaves only this function: the test is marked as failed, but the caller's
    // loop goes on.
    ASSERT_TRUE(engine::readJsonFile(from, json, error)) << error;
    fs::create_directories(to.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before ajv
    // starts.
    std::ofstream(to) << json.dump();
}

// The content folders and files each schema covers, as the editor settings map them.
const std::map<std::string, std::vector<std::string>> kSchemaFolders = {
    {"object.schema.json", {"scenes", "prefabs", "levels"}},
    {"material.schema.json", {"materials"}},
    {"animation.schema.json", {"animations"}},
    {"services.schema.json", {"settings/services.json"}},
    {"ads.schema.json", {"settings/ads.json"}},
    {"physics.schema.json", {"settings/physics.json"}},
    {"publisher.schema.json", {"settings/publisher.json"}},
    {"remote_config_reply.schema.json", {"settings/remote_config_default.json"}},
};

// The JSON files of a content folder, or the file itself.
std::vector<fs::path> jsonFiles(const fs::path& folderOrFile) {
    // A path that is no folder is returned unchecked; a missing settings file shows up when
    // writePlainCopy() reads it.
    if (!fs::is_directory(folderOrFile)) return {folderOrFile};
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folderOrFile))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    return files;
}

class ContentSchema : public ::testing::Test {
  protected:
    // The checks are here and not in a constructor because ASSERT needs a function returning void.
    // If one fails, GoogleTest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(BLASTLINE_AJV))
            << BLASTLINE_AJV << " is missing: ./test.sh installs ajv-cli into tools/ajv";
        std::string error;
        ASSERT_TRUE(writeContentSchemas(dir.path() / "schema", error)) << error;
    }
    fs::path schema(const std::string& name) const { return dir.path() / "schema" / name; }

    TempDir dir;
};

TEST_F(ContentSchema, EveryShippedContentFilePassesAnIndependentValidator) {
    for (const auto& [schemaName, folders] : kSchemaFolders) {
        std::vector<std::string> arguments = {"-s", schema(schemaName).string()};
        for (const std::string& folder : folders)
            for (const fs::path& file : jsonFiles(kShippedContent / folder)) {
                // Keeping the relative path stops files of the same name in different folders from
                // overwriting each other: levels/a.json becomes content/levels/a.json.
                const fs::path copy = dir.path() / "content" / fs::relative(file, kShippedContent);
                writePlainCopy(file, copy);
                arguments.insert(arguments.end(), {"-d", copy.string()});
            }
        // The list starts with two entries, "-s" and the schema, and each file adds two more. A
        // size of 2 therefore means that nothing would be checked, as after a folder was renamed.
        ASSERT_GT(arguments.size(), 2u) << schemaName << " covers no file";
        const AjvRun run = runAjv(arguments, dir.path() / "ajv.txt");
        EXPECT_EQ(run.exitCode, 0) << schemaName << ":\n" << run.output;
    }
}

// Mistakes the loader refuses are refused by the schema too, so an editor shows them as the
// designer types.
TEST_F(ContentSchema, RefusesWhatTheLoaderRefuses) {
    // schemaName must equal a key of kSchemaFolders, or the case is never run.
    struct Case {
        const char* schemaName;
        const char* text;
    };
    // Keep each text to one mistake, so that an accepted one points to a single rule. The services
    // cases show the pattern: projectId left out, projectId empty, an unknown key, an ftp address,
    // and a limit of 0.
    const Case cases[] = {
        {"object.schema.json", R"({"components": [{"type": "Coin", "nosuch": 1}]})"},
        {"object.schema.json", R"({"components": [{"type": "NoSuchComponent"}]})"},
        {"object.schema.json", R"({"components": [{"type": "Gate", "operand": "Pow"}]})"},
        {"object.schema.json", R"({"components": [{"type": "Coin", "enabled": "yes"}]})"},
        {"object.schema.json",
         R"({"components": [{"type": "ActiveToggle"},
             {"type": "UiButton", "onClick": [{"target": "#:ActiveToggle", "operation": "Togle"}]}]})"},
        {"object.schema.json", R"({"layer": 40})"},
        {"object.schema.json", R"({"position": [1, 2]})"},
        {"object.schema.json", R"({"children": [{"colour": "red"}]})"},
        {"object.schema.json",
         R"({"template": "prefabs/gate.json", "override": {"Gate": {"nosuch": 2}}})"},
        {"material.schema.json", R"({"baseColor": "#ff30"})"},
        {"material.schema.json", R"({"shininess": 3})"},
        {"animation.schema.json", R"({"length": 1, "tracks": [{"property": "size", "keys": []}]})"},
        {"animation.schema.json", R"({"events": [{"time": 0.5}]})"},
        {"services.schema.json", R"({"appId": "a", "configBaseUrl": "file:///r"})"},
        {"services.schema.json",
         R"({"projectId": "", "appId": "a", "configBaseUrl": "file:///r"})"},
        {"services.schema.json",
         R"({"projectId": "p", "appId": "a", "configBaseUrl": "file:///r", "colour": 1})"},
        {"services.schema.json", R"({"projectId": "p", "appId": "a", "configBaseUrl": "ftp://r"})"},
        {"services.schema.json",
         R"({"projectId": "p", "appId": "a", "configBaseUrl": "file:///r", "maxReplyBytes": 0})"},
        {"ads.schema.json", R"({"adTagTemplate": 5})"},
        {"ads.schema.json", R"({"responseTimeoutMs": 0})"},
        {"ads.schema.json", R"({"testDeviceIds": ["3f2a9c0d51e84b7a96c1d0e2f4a5b6c"]})"},
        {"ads.schema.json", R"({"storePages": ""})"},
        {"physics.schema.json", R"({"gravity": [0, -9]})"},
        {"physics.schema.json", R"({"ignoredLayerPairs": [[3, 32]]})"},
        {"physics.schema.json", R"({"gravty": [0, -9, 0]})"},
        {"publisher.schema.json",
         R"({"adUnits": {"banner": "b", "interstitial": "i"}, "crossPromotionUrl": "u",
             "crossPromotionList": {"Items": []}})"},
        {"publisher.schema.json",
         R"({"adUnits": {"banner": "b", "interstitial": "i", "rewarded": "r"},
             "crossPromotionUrl": "u", "crossPromotionList": {"items": []}})"},
        {"remote_config_reply.schema.json", R"({"state": "STALE"})"},
        {"remote_config_reply.schema.json", R"({"entries": {"n": 3}, "state": "UPDATE"})"},
        {"remote_config_reply.schema.json", R"({"entries": []})"},
    };
    // One run per schema; ajv names each file "valid" or "invalid".
    for (const auto& [schemaName, folders] : kSchemaFolders) {
        std::vector<std::string> arguments = {"-s", schema(schemaName).string()};
        std::vector<std::pair<fs::path, const char*>> files;
        for (const Case& c : cases) {
            if (c.schemaName != schemaName) continue;
            // The size is read before the entry is added, so names run bad0.json, bad1.json and so
            // on. They start again for each schema and overwrite the earlier files, whose run is
            // already over.
            files.emplace_back(dir.path() / ("bad" + std::to_string(files.size()) + ".json"),
                               c.text);
            std::ofstream(files.back().first) << c.text;
            arguments.insert(arguments.end(), {"-d", files.back().first.string()});
        }
        const AjvRun run = runAjv(arguments, dir.path() / "ajv.txt");
        // The exit code could not tell which file was refused, so each one is looked up by its
        // full path in the output. If ajv never ran, the text is not found and the check fails
        // too.
        for (const auto& [file, text] : files)
            EXPECT_NE(run.output.find(file.string() + " invalid"), std::string::npos)
                << schemaName << " accepts " << text << "\n"
                << run.output;
    }
}

}  // namespace
