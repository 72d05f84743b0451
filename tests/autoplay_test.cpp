// The autoplay bot plays a level of the shipped catalogue through the game binary, headless, on
// a fresh data directory, and prints its result as one line of JSON.

#include "devtools/autoplay_bot.h"
#include "devtools/child_process.h"
#include "game_app_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct BinaryRun {
    int status = -1;
    std::string output;
    std::string errors;
    std::vector<std::string> steering;  // the bot's "autoplay: at ..." log lines
};

BinaryRun runBlastline(const std::vector<std::string>& arguments, const fs::path& dir) {
    std::vector<std::string> argv{BLASTLINE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(),
                {"--data-dir", (dir / "data").string(), "--log", (dir / "run.log").string()});
    std::string error;
    auto child = ChildProcess::start(argv, dir / "out.txt", dir / "err.txt", error);
    EXPECT_TRUE(child) << error;
    BinaryRun run;
    if (!child) return run;
    run.status = child->wait();
    run.output = readFile(dir / "out.txt");
    run.errors = readFile(dir / "err.txt");
    std::ifstream log(dir / "run.log");
    for (std::string line; std::getline(log, line);)
        if (line.rfind("autoplay: at ", 0) == 0) run.steering.push_back(line);
    return run;
}

nlohmann::json resultOf(const BinaryRun& run) {
    const std::string prefix = "autoplay result: ";
    const size_t at = run.output.find(prefix);
    if (at == std::string::npos) return nullptr;
    const size_t end = run.output.find('\n', at);
    return nlohmann::json::parse(run.output.substr(at + prefix.size(), end - at - prefix.size()),
                                 nullptr, false);
}

BinaryRun autoplay(const std::string& level, const std::string& skill, int seed,
                   const fs::path& dir) {
    return runBlastline({"--headless", "--autoplay", "--bot-skill", skill, "--level", level,
                         "--seed", std::to_string(seed), "--frames", "7200"},
                        dir);
}

// A seed replays the same game: the same drags at the same moments and the same result. Another
// seed plays it differently, and a run ends by itself once the level is decided.
TEST(AutoplayTest, ASeedReplaysTheSameGame) {
    TempDir first, again, other;
    const BinaryRun a = autoplay("1:3", "0.5", 11, first.path());
    const BinaryRun b = autoplay("1:3", "0.5", 11, again.path());
    const BinaryRun c = autoplay("1:3", "0.5", 12, other.path());
    for (const BinaryRun* run : {&a, &b, &c})
        ASSERT_EQ(run->status, 0) << run->errors;
    const nlohmann::json result = resultOf(a);
    ASSERT_TRUE(result.is_object()) << a.output;
    EXPECT_EQ(result, resultOf(b));
    EXPECT_EQ(result["level"], "t1_l3");
    EXPECT_EQ(result["theme"], 1);
    EXPECT_EQ(result["levelId"], 3);
    EXPECT_EQ(result["finished"], true);
    EXPECT_EQ(result["bossHealth"], 14);  // t1_l3's boss
    EXPECT_GT(result["seconds"].get<double>(), 5.0);
    EXPECT_FALSE(a.steering.empty()) << "the bot never steered";
    EXPECT_EQ(a.steering, b.steering);
    EXPECT_NE(a.steering, c.steering);
}

TEST(AutoplayTest, RefusesWhatItCannotPlay) {
    TempDir dir;
    const fs::path script = dir.path() / "input.json";
    std::ofstream(script) << R"([{"t": 0.1, "type": "down", "x": 0.5, "y": 0.5}])";
    const struct {
        std::vector<std::string> arguments;
        std::string complaint;
    } cases[] = {
        {{"--autoplay", "--bot-skill", "1.5"}, "expected a skill from 0 to 1, got \"1.5\""},
        {{"--autoplay", "--bot-skill", "-0.1"}, "expected a skill from 0 to 1"},
        {{"--autoplay", "--bot-skill", "high"}, "expected a skill from 0 to 1"},
        {{"--autoplay", "--input-script", script.string()},
         "--input-script cannot be replayed while something else drives the pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.complaint);
        std::vector<std::string> arguments{"--headless", "--frames", "10"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const BinaryRun run = runBlastline(arguments, dir.path());
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find(c.complaint), std::string::npos) << run.errors;
    }
}

// The bot in this process on the shipped level scene: its result counts the seconds of play,
// from the start throw's end to the decision, however long the start menu waited before.
class AutoplayInProcess : public GameAppTest {};

TEST_F(AutoplayInProcess, SecondsCountThePlayAlone) {
    ASSERT_NO_FATAL_FAILURE(open("MyLevel"));
    ASSERT_TRUE(GameManager::instance);
    for (int i = 0; i < 120; ++i)  // two seconds at the start menu
        frame();
    AutoplayBot bot(0.8f, 7, -1.0f);
    std::optional<double> playStart, decided;
    for (int i = 0; i < 60 * 120 && !bot.result().finished; ++i) {
        input->clearEdges();
        bot.drive(engine(), engine().time().time);
        engine().step(1.0f / 60.0f);
        const GameManager::State state = GameManager::instance->state;
        if (!playStart && state == GameManager::State::PLAY) playStart = engine().time().time;
        if (!decided && state == GameManager::State::FINISH) decided = engine().time().time;
    }
    ASSERT_TRUE(bot.result().finished);
    ASSERT_TRUE(playStart && decided);
    EXPECT_NEAR(bot.result().seconds, *decided - *playStart, 2.0 / 60);
}

}  // namespace
