// The shipped level scene played start to finish by the game binary, headless, on a fresh data
// directory: holding the pointer on the scene starts the tutorial level, and the outcome is read
// back from the log and the saved progress.

#include "platform/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("blastline-mylevel-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Index of the first line starting with `prefix`, or -1.
int findLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

// Holds the pointer in the middle of the screen, away from every button, for half a second;
// `then` adds the events after it.
std::string holdToStart(const std::string& then = "") {
    return R"([{"t": 0.1, "type": "down", "x": 0.5, "y": 0.5},
              {"t": 0.6, "type": "up", "x": 0.5, "y": 0.5})" +
           then + "]";
}

// Plays the level scene headless for `frames` frames on the data directory `data`, replaying
// `script`; the log goes to `log`.
void playLevelScene(const fs::path& script, const fs::path& data, const fs::path& log, int frames,
                    int seed = 1) {
    const std::string command = std::string(BLASTLINE_BINARY) +
                                " --headless --scene MyLevel --frames " + std::to_string(frames) +
                                " --seed " + std::to_string(seed) + " --input-script " +
                                script.string() + " --data-dir " + data.string() + " --log " +
                                log.string() + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(MyLevelTest, HoldingToStartPlaysTheTutorialToItsEnd) {
    struct Case {
        const char* name;
        std::string script;
        bool won;
    };
    const Case cases[] = {
        // Never steering wins the tutorial.
        {"hold only", holdToStart(), true},
        // Steering to the road's edge straight away misses the gates, the truck and the coins:
        // the one bomb left cannot beat the boss.
        {"steer off the road's middle",
         holdToStart(R"(, {"t": 1.2, "type": "down", "x": 0.5, "y": 0.6},
                          {"t": 1.3, "type": "move", "x": 0.35, "y": 0.6},
                          {"t": 1.4, "type": "up", "x": 0.35, "y": 0.6})"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path script = dir.path() / "input.json";
        std::ofstream(script) << c.script;
        const fs::path data = dir.path() / "data";
        const fs::path log = dir.path() / "run.log";
        ASSERT_NO_FATAL_FAILURE(playLevelScene(script, data, log, 1500));

        const std::vector<std::string> lines = readLines(log);
        const auto dump = [&] { return joinLines(lines); };
        EXPECT_EQ(findLine(lines, "[error]"), -1) << dump();
        const int selection = findLine(lines, "CurrentLevel = 1, SelectedTheme = 1");
        const int found = findLine(lines, "level in theme found, l=t1_l1");
        const int start = findLine(lines, "StatManager.LogSelectLevel(1, 1)");
        const int fight = findLine(lines, "CheckGameFinish player.bombValue=");
        // A win has raised the level already when its end is logged.
        const int finish = findLine(lines, c.won ? "StatManager.LogFinishLevel(1, 2, false)"
                                                 : "StatManager.LogFinishLevel(1, 1, false)");
        EXPECT_EQ(selection, 0) << dump();
        EXPECT_EQ(found, 1) << dump();
        EXPECT_GT(start, found) << dump();
        EXPECT_GT(fight, start) << dump();
        EXPECT_GT(finish, fight) << dump();
        EXPECT_EQ(findLine(lines, "InAppReviewManager.RequestReview()") != -1, c.won) << dump();

        engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data);
        ASSERT_TRUE(opened.store) << opened.error;
        engine::KeyValueStore& store = *opened.store;
        EXPECT_EQ(store.getInt("Theme1_CurrentLevel", 1), c.won ? 2 : 1);
        // Coins come in tens (pickups) and fives (blasts reaching enemies), multiplied by a
        // whole bridge segment at most; the tutorial's winner has taken every coin on the road.
        const int32_t coins = store.getInt("PlayerCoins", 0);
        EXPECT_EQ(coins % 5, 0) << coins;
        EXPECT_GE(coins, c.won ? 90 : 5) << coins;
    }
}

// Levels 2 to 4 of theme 1 and level 1 of theme 2 are won by the steering their scripts replay
// (each gate pair has a good and a bad side) and lost by holding to start alone, which takes the
// bad side of every pair; the outcome must not hang on the random seed.
TEST(MyLevelTest, LaterThemeOneLevelsAreWonBySteeringAndLostWithout) {
    const fs::path scripts = fs::path(BLASTLINE_TEST_DATA) / "scripts";
    const struct {
        int theme;
        int level;
    } levels[] = {{1, 2}, {1, 3}, {1, 4}, {2, 1}};
    for (const auto [theme, level] : levels) {
        const std::string levelName = "t" + std::to_string(theme) + "_l" + std::to_string(level);
        const std::string counterKey = "Theme" + std::to_string(theme) + "_CurrentLevel";
        const struct {
            const char* name;
            fs::path script;
            bool won;
            std::vector<int> seeds;
        } runs[] = {{"scripted steering", scripts / (levelName + "_win.json"), true, {1, 7}},
                    {"hold only", "", false, {1}}};
        for (const auto& run : runs) {
            for (int seed : run.seeds) {
                SCOPED_TRACE(levelName + ", " + run.name + ", seed " + std::to_string(seed));
                TempDir dir;
                fs::path script = run.script;
                if (script.empty()) {
                    script = dir.path() / "input.json";
                    std::ofstream(script) << holdToStart();
                }
                const fs::path data = dir.path() / "data";
                {
                    engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data);
                    ASSERT_TRUE(opened.store) << opened.error;
                    opened.store->setInt("SelectedTheme", theme);
                    opened.store->setInt(counterKey, level);
                    opened.store->flush();
                }
                const fs::path log = dir.path() / "run.log";
                ASSERT_NO_FATAL_FAILURE(playLevelScene(script, data, log, 1800, seed));

                const std::vector<std::string> lines = readLines(log);
                EXPECT_EQ(findLine(lines, "[error]"), -1) << joinLines(lines);
                EXPECT_EQ(findLine(lines, "level in theme found, l=" + levelName), 1)
                    << joinLines(lines);
                EXPECT_NE(
                    findLine(lines, "StatManager.LogFinishLevel(" + std::to_string(theme) + ", " +
                                        std::to_string(run.won ? level + 1 : level) + ", false)"),
                    -1)
                    << joinLines(lines);

                engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data);
                ASSERT_TRUE(opened.store) << opened.error;
                EXPECT_EQ(opened.store->getInt(counterKey, 1), run.won ? level + 1 : level);
                if (run.won) {
                    EXPECT_GT(opened.store->getInt("PlayerCoins", 0), 0);
                }
            }
        }
    }
}

}  // namespace
