#include "engine/app/app.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path kContentData = fs::path(BLASTLINE_TEST_DATA) / "content";

struct ProcessResult {
    int exitCode;
    std::string output;  // stdout and stderr together
};

ProcessResult runBlastline(const std::string& arguments) {
    const std::string command = std::string(BLASTLINE_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(AppTest, RunsTheStartSceneHeadlessForTheGivenFrames) {
    TempDir data;
    const ProcessResult run =
        runBlastline("--headless --frames 120 --seed 7 --data-dir " + data.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(AppTest, CommandLineOutcomes) {
    struct Case {
        std::string arguments;
        bool succeeds;
        std::string output;  // expected somewhere in the output
    };
    const std::string broken = (kContentData / "app_invalid").string();
    const Case cases[] = {
        {"--validate-content", true, "content OK"},
        // Every problem, one per line, with file and JSON path.
        {"--validate-content --content " + broken, false,
         "scenes/Broken.json: /children/0/layer: expected integer, got string\n"
         "scenes/Broken.json: /children/1/scale: expected array of 3 numbers, got array\n"},
        // Content that does not pass the check is not started, with the check's problems.
        {"--headless --frames 1 --content " + broken + " --scene Broken", false,
         "scenes/Broken.json: /children/0/layer: expected integer, got string\n"
         "scenes/Broken.json: /children/1/scale: expected array of 3 numbers, got array\n"
         "2 content problem(s) in " +
             broken + "\nblastline: not starting on content with problems\n"},
        {"--headless --frames 1 --scene Nope", false,
         "[error] start scene \"Nope\" not loaded: no scene named \"Nope\" (scenes: "},
        {"--headless --frames 1 --from-scene Nope", false,
         "--from-scene: no scene \"Nope\" (scenes: "},
        {"--headless --content /nonexistent/blastline", false,
         "content directory /nonexistent/blastline does not exist"},
        {"--frames many", false, "--frames"},
        // Values that an unsigned read would turn into about 2^64 frames.
        {"--headless --frames -1", false, "--frames: expected a whole number of frames"},
        {"--headless --frames 0", false, "got \"0\""},
        {"--headless --frames 1e23", false, "got \"1e23\""},
        {"--headless --frames 18446744073709551616", false, "from 1 to 4294967295"},
        {"--size 540", false, "expected WIDTHxHEIGHT"},
        {"--size 40x960", false, "got \"40x960\""},
        {"--help", true, "--validate-content"},
        // A log that cannot be written fails the run instead of losing it unnoticed.
        {"--headless --frames 2 --log /dev/full", false,
         "blastline: cannot write the log file /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempDir data;
        const ProcessResult run = runBlastline(c.arguments + " --data-dir " + data.path().string());
        EXPECT_EQ(run.exitCode == 0, c.succeeds) << run.exitCode << ": " << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
}

// The shipped content with prefabs/vehicle.json replaced by `vehicle`, built from links into
// the shipped files.
// The shipped content under `target`, linked, with `file` (in a folder of the content) written
// as `text` instead.
void linkContentReplacing(const fs::path& target, const fs::path& file, const std::string& text) {
    const fs::path shipped = BLASTLINE_DEFAULT_CONTENT;
    const fs::path folder = file.parent_path();
    for (const auto& entry : fs::directory_iterator(shipped))
        if (entry.path().filename() != folder)
            fs::create_directory_symlink(entry.path(), target / entry.path().filename());
    fs::create_directories(target / folder);
    for (const auto& entry : fs::directory_iterator(shipped / folder))
        if (entry.path().filename() != file.filename())
            fs::create_symlink(entry.path(), target / folder / entry.path().filename());
    std::ofstream(target / file) << text;
}

TEST(AppTest, TheGameRefusesContentTheCrossFileRulesRefuse) {
    // A vehicle that carries itself as its bomb would build vehicles inside vehicles.
    std::string vehicle =
        readFile(fs::path(BLASTLINE_DEFAULT_CONTENT) / "prefabs" / "vehicle.json");
    const std::string bomb = "\"bombPrefab\": \"prefabs/bomb.json\"";
    ASSERT_NE(vehicle.find(bomb), std::string::npos);
    vehicle.replace(vehicle.find(bomb), bomb.size(), "\"bombPrefab\": \"#\"");
    TempDir content, data;
    linkContentReplacing(content.path(), "prefabs/vehicle.json", vehicle);
    const std::string arguments =
        " --content " + content.path().string() + " --data-dir " + data.path().string();
    for (const char* run : {"--validate-content", "--headless --frames 600 --scene MyLevel"}) {
        SCOPED_TRACE(run);
        const ProcessResult result = runBlastline(std::string(run) + arguments);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("Vehicle:Player: bombPrefab has no Bomb\n"), std::string::npos)
            << result.output;
    }
}

// The full content check runs once per content version. A launch on unchanged content of the
// same build skips it; a changed byte (whatever the file's size and time say), another build or
// a record of the last check that is missing, damaged or cannot be written means a full check,
// and content that fails it is refused as ever, launch after launch.
TEST(AppTest, TheContentIsCheckedOncePerVersion) {
    const std::string coin = readFile(fs::path(BLASTLINE_DEFAULT_CONTENT) / "prefabs/coin.json");
    TempDir content, data;
    linkContentReplacing(content.path(), "prefabs/coin.json", coin);
    const fs::path coinFile = content.path() / "prefabs/coin.json";
    const fs::path record = data.path() / "content_check.json";
    // The same size and time: only the bytes tell.
    const auto editCoin = [&](const std::string& from, const std::string& to) {
        std::string text = readFile(coinFile);
        ASSERT_NE(text.find(from), std::string::npos);
        ASSERT_EQ(from.size(), to.size());
        text.replace(text.find(from), from.size(), to);
        const auto time = fs::last_write_time(coinFile);
        std::ofstream(coinFile, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(coinFile, time);
    };
    const auto writeRecord = [&](const std::string& text) {
        std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
    };
    const std::string full = "content checked in full: ";
    const std::string skipped =
        "content check skipped: content and build unchanged since it last passed";
    const std::string damaged = full + "the record " + record.string() + " is damaged";
    const std::string broken = "prefabs/coin.json: /components/1/radius: expected number";
    struct Step {
        const char* what;
        std::function<void()> change;
        int exitCode;
        std::string output;
    };
    const Step steps[] = {
        {"first launch", [] {}, 0, ""},
        {"nothing changed", [] {}, 0, skipped},
        {"a comment changed", [&] { editCoin("about 0.9", "about 0.8"); }, 0,
         full + "the content changed"},
        {"nothing changed since", [] {}, 0, skipped},
        {"record cut short", [&] { writeRecord(readFile(record).substr(0, 40)); }, 0, damaged},
        {"record rewritten", [] {}, 0, skipped},
        {"record not JSON", [&] { writeRecord("checked: yes\n"); }, 0, damaged},
        {"record with a key more",
         [&] {
             std::string text = readFile(record);
             writeRecord(text.insert(1, "\"passed\":true,"));
         },
         0, damaged},
        {"another build",
         [&] {
             std::string text = readFile(record);
             const size_t at = text.find("\"build\":\"") + 9;
             writeRecord(text.replace(at, 8, "00000000"));
         },
         0, full + "a new build"},
        {"a field broken", [&] { editCoin("\"radius\": 1.0", "\"radius\": \"1\""); }, 1, broken},
        // A check that failed leaves no record behind that a later launch could trust.
        {"still broken", [] {}, 1, broken},
        {"the record cannot be written",
         [&] {
             editCoin("\"radius\": \"1\"", "\"radius\": 1.0");
             fs::remove(record);
             fs::create_directory(record);
         },
         0, "content check not recorded"},
        {"so it is checked again", [] {}, 0, damaged},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const ProcessResult run =
            runBlastline("--headless --frames 1 --content " + content.path().string() +
                         " --data-dir " + data.path().string());
        EXPECT_EQ(run.exitCode, step.exitCode) << run.output;
        EXPECT_NE(run.output.find(step.output), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(skipped) == std::string::npos, step.output != skipped)
            << run.output;
    }
}

// Buttons name the operations they call; a name no component declares is a content error.
TEST(AppTest, TheContentCheckRefusesAButtonCallingAnUnknownOperation) {
    std::string store = readFile(fs::path(BLASTLINE_DEFAULT_CONTENT) / "scenes" / "MyStore.json");
    const std::string binding = "\"operation\": \"OnConfirmBuy\"";
    ASSERT_NE(store.find(binding), std::string::npos);
    store.replace(store.find(binding), binding.size(), "\"operation\": \"OnConfirmBuyy\"");
    TempDir content, data;
    linkContentReplacing(content.path(), "scenes/MyStore.json", store);
    const ProcessResult result =
        runBlastline("--validate-content --content " + content.path().string() + " --data-dir " +
                     data.path().string());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::regex problem(
        "scenes/MyStore\\.json: (/children/[0-9]+)+/components/[0-9]+/onClick/0/operation: "
        "ShopManager has no operation \"OnConfirmBuyy\" \\(its operations: [A-Za-z, ]*\\)\n");
    EXPECT_TRUE(std::regex_search(result.output, problem)) << result.output;
}

TEST(AppTest, TheLogFileGetsEveryLineWithErrorsMarked) {
    TempDir data;
    const fs::path log = data.path() / "run.log";
    const ProcessResult run = runBlastline("--headless --scene Nope --data-dir " +
                                           data.path().string() + " --log " + log.string());
    EXPECT_EQ(run.exitCode, 1);
    // One line, as written, marked as an error; the list of scenes depends on the content.
    const std::string text = readFile(log);
    EXPECT_EQ(
        text.rfind("[error] start scene \"Nope\" not loaded: no scene named \"Nope\" (scenes: ", 0),
        0u)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.back(), '\n');
}

// A run without a frame count stops on SIGTERM or SIGINT as it does at its end: exit code 0, and
// the store closed (its write-ahead log checkpointed away).
TEST(AppTest, StopSignalsEndAHeadlessRunCleanly) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir data;
        const fs::path log = data.path() / "run.log";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string dataDir = data.path().string(), logFile = log.string();
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execl(BLASTLINE_BINARY, BLASTLINE_BINARY, "--headless", "--data-dir", dataDir.c_str(),
                  "--log", logFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until the level scene is up, then some frames more.
        for (int i = 0; i < 600 && readFile(log).find("CurrentLevel =") == std::string::npos; ++i)
            usleep(50'000);
        usleep(200'000);
        kill(child, signal);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 400 && (done = waitpid(child, &status, WNOHANG)) == 0; ++i)
            usleep(50'000);
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the run did not stop within 20 s of the signal";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readFile(log);
        EXPECT_NE(
            readFile(log).find(signal == SIGTERM ? "stopping on SIGTERM" : "stopping on SIGINT"),
            std::string::npos)
            << readFile(log);
        EXPECT_TRUE(fs::exists(data.path() / "progress.db"));
        EXPECT_FALSE(fs::exists(data.path() / "progress.db-wal"));
    }
}

// Copies on different data directories run side by side; a second on the same one is refused.
// The first runs until it is stopped.
TEST(AppTest, ASecondCopyOnTheSameDataDirectoryRefusesToStart) {
    TempDir data, other;
    const std::string command = std::string(BLASTLINE_BINARY) + " --headless --frames 100000000 " +
                                "--data-dir " + data.path().string() + " >/dev/null 2>&1 & echo $!";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    int first = 0;
    ASSERT_EQ(fscanf(pipe, "%d", &first), 1);
    pclose(pipe);
    for (int i = 0; i < 200 && !fs::exists(data.path() / "progress.db"); ++i)
        usleep(50'000);

    const ProcessResult second =
        runBlastline("--headless --frames 1 --data-dir " + data.path().string());
    const ProcessResult elsewhere =
        runBlastline("--headless --frames 1 --data-dir " + other.path().string());
    kill(first, SIGTERM);
    for (int i = 0; i < 200 && kill(first, 0) == 0; ++i)
        usleep(50'000);
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("blastline: saved progress unavailable: the data directory " +
                                 data.path().string() + " is in use by another running copy"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.output;
}

class QuitAfterFrames : public engine::Component {
    ENGINE_COMPONENT(QuitAfterFrames)
  public:
    int frames = 0;
    void update() override {
        if (--frames == 0) engine().requestQuit();
    }
};

TEST(AppTest, TheHeadlessLoopStopsAtTheFrameCountOrWhenTheGameQuits) {
    TempDir data;
    engine::AppOptions options;
    options.dataDir = data.path();
    options.consoleLog = false;
    std::string error;
    auto app = engine::AppSetup::create(options, error);
    ASSERT_NE(app, nullptr) << error;
    engine::Engine& engine = app->engine();
    EXPECT_EQ(engine.scenes().source(), &app->content());

    EXPECT_EQ(engine::runHeadless(engine, 5), 5u);
    EXPECT_EQ(engine.time().frameCount, 5);
    EXPECT_NEAR(engine.time().time, 5.0 / 60.0, 1e-6);

    engine.world().createObject("Quitter")->addComponent<QuitAfterFrames>()->frames = 3;
    EXPECT_EQ(engine::runHeadless(engine, std::nullopt), 3u);
    EXPECT_EQ(engine::runHeadless(engine, 10), 0u);
}

}  // namespace
