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
        const std::string command = std::string(BLASTLINE_BINARY) +
                                    " --headless --scene MyLevel --frames 1500 --input-script " +
                                    script.string() + " --data-dir " + data.string() + " --log " +
                                    log.string() + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

        const std::vector<std::string> lines = readLines(log);
        const auto dump = [&] {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            return text;
        };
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

}  // namespace
