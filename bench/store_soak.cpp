// Store soak: SIGKILLs at random moments while a game process plays scripted level wins and
// makes shop purchases, all on one data directory. After every kill the store is checked against
// what the killed process had reported done:
//   lost     a finished level end or purchase whose result is missing after the restart;
//   corrupt  a failed integrity check, or a level end or purchase only partly in the store.
// Prints "store_soak kills=<n> lost=<n> corrupt=<n>" (goal: 0 and 0 at 1,000 kills).
//
//   store_soak [KILLS]   (default 1000)
//
// Every level is the pinned level t2_l4 its winning input wins, so each run of the level scene
// ends in a win (the level counter up by one, the run's coins paid, in one commit); after
// each win the process buys a bomb skin through the shop's purchase path for 1 coin.

#include "engine/app/platform.h"
#include "game/data_manager.h"
#include "level_scene.h"

#include <fmt/format.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::LevelDirectories;
using bench::LevelRun;
namespace fs = std::filesystem;

constexpr int32_t kPrice = 1;
constexpr int32_t kFirstSoldId = 1000;
constexpr uint64_t kMostFramesPerLevel = 60 * 60 * 5;

// What the soak follows of the saved progress.
struct Progress {
    int32_t level = 0;
    int32_t coins = 0;
    std::vector<int32_t> unlocked;
    int32_t selected = 0;
    bool operator==(const Progress&) const = default;
};

// One finished step, as the playing process reports it over the pipe once the step has
// returned (its writes flushed).
struct Report {
    enum Kind : int32_t { Win, Purchase } kind;
    int32_t level;
    int32_t coins;
    int32_t unlockedCount;
    int32_t selected;
};

Progress currentProgress() {
    Progress p;
    p.level = DataManager::CurrentLevel();
    p.coins = DataManager::PlayerCoins();
    p.unlocked = DataManager::UnlockedBombs();
    p.selected = DataManager::SelectedBomb();
    return p;
}

void sendReport(int fd, Report::Kind kind) {
    const Progress p = currentProgress();
    const Report report{kind, p.level, p.coins, int32_t(p.unlocked.size()), p.selected};
    if (write(fd, &report, sizeof report) != sizeof report) _exit(3);
}

// The playing process: level wins and purchases until it is killed.
[[noreturn]] void play(const LevelDirectories& dirs, int reportFd) {
    for (;;) {
        LevelRun run;
        std::string error;
        if (!run.start(dirs, /*headless=*/true, error)) {
            std::fprintf(stderr, "store_soak: the level does not start: %s\n", error.c_str());
            _exit(2);
        }
        uint64_t frames = 0;
        while (!LevelRun::finished() && frames++ < kMostFramesPerLevel)
            run.engine().step(engine::kFixedFrameSeconds);
        if (!LevelRun::won()) {
            std::fprintf(stderr, "store_soak: the scripted level was not won\n");
            _exit(4);
        }
        sendReport(reportFd, Report::Win);
        DataManager::ConfirmBuyBomb(kFirstSoldId + int32_t(DataManager::UnlockedBombs().size()),
                                    kPrice);
        sendReport(reportFd, Report::Purchase);
    }
}

std::string integrityCheck(const fs::path& db) {
    sqlite3* raw = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr);
        result = sqlite3_step(statement) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                     : sqlite3_errmsg(raw);
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
    return result;
}

// The progress as the next run of the game reads it.
Progress storedProgress(const fs::path& dataDir) {
    engine::EngineOptions options;
    options.dataDir = dataDir;
    engine::Engine engine(options);
    engine::installPlatform(engine);
    return currentProgress();
}

// A level end: the counter up by one and coins paid, nothing else changed.
bool isWin(const Progress& before, const Progress& after) {
    return after.level == before.level + 1 && after.coins > before.coins &&
           after.unlocked == before.unlocked && after.selected == before.selected;
}

Progress purchased(Progress before) {
    const int32_t id = kFirstSoldId + int32_t(before.unlocked.size());
    before.unlocked.push_back(id);
    before.coins -= kPrice;
    before.selected = id;
    return before;
}

}  // namespace

int main(int argc, char** argv) {
    const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (kills < 1) {
        std::fprintf(stderr, "usage: store_soak [KILLS]\n");
        return 2;
    }
    LevelDirectories dirs("blastline-store-soak");
    std::string error;
    if (!dirs.prepare(error)) {
        std::fprintf(stderr, "store_soak: %s\n", error.c_str());
        return 1;
    }
    // Every level of every theme becomes the pinned one (theme 2, level 4), so the catalogue
    // holds one theme whose levels cycle and each run is the level the input wins.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dirs.content() / "levels", ec))
        fs::copy_file(bench::kBenchData / bench::kPinnedLevelFile, entry.path(),
                      fs::copy_options::overwrite_existing, ec);
    {
        engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(dirs.data());
        opened.store->setInt("PlayerCoins", 100);
        opened.store->flush();
    }
    const fs::path db = dirs.data() / "progress.db";

    std::mt19937_64 random(20261224);
    // Kill moments spread over a little more than one level and purchase, learnt as it runs.
    double cycleSeconds = 3.0;
    int lost = 0, corrupt = 0, wins = 0, purchases = 0;
    Progress progress = storedProgress(dirs.data());
    const auto started = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kills; ++kill) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(fds[0]);
            play(dirs, fds[1]);
        }
        close(fds[1]);
        const auto forked = std::chrono::steady_clock::now();
        const double delay =
            std::uniform_real_distribution<double>(0.0, 1.3 * cycleSeconds)(random);
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::vector<Report> reports;
        for (Report report; read(fds[0], &report, sizeof report) == sizeof report;)
            reports.push_back(report);
        close(fds[0]);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "store_soak: the playing process ended by itself (status %d)\n",
                         status);
            return 1;
        }
        if (reports.size() >= 2) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - forked).count();
            cycleSeconds = std::max(cycleSeconds * 0.9, seconds / double(reports.size() / 2));
        }

        // What the killed process reported done, step by step from the last checked progress.
        Progress expected = progress;
        bool consistent = true;
        for (const Report& report : reports) {
            Progress next = expected;
            if (report.kind == Report::Win) {
                next.level = report.level;
                next.coins = report.coins;
                consistent = consistent && isWin(expected, next);
                ++wins;
            } else {
                next = purchased(expected);
                consistent = consistent && next.coins == report.coins &&
                             int32_t(next.unlocked.size()) == report.unlockedCount &&
                             next.selected == report.selected;
                ++purchases;
            }
            expected = next;
        }
        if (!consistent) {
            std::fprintf(stderr, "store_soak: kill %d: the reports do not follow each other\n",
                         kill + 1);
            ++corrupt;
        }

        const std::string integrity = integrityCheck(db);
        const Progress stored = storedProgress(dirs.data());
        // The step under way at the kill may have landed whole, or not at all.
        const bool winUnderWay = reports.empty() || reports.back().kind == Report::Purchase;
        const bool landedWhole =
            winUnderWay ? isWin(expected, stored) : stored == purchased(expected);
        if (integrity != "ok") {
            std::fprintf(stderr, "store_soak: kill %d: integrity check: %s\n", kill + 1,
                         integrity.c_str());
            ++corrupt;
        } else if (stored == expected || landedWhole) {
            if (landedWhole) winUnderWay ? ++wins : ++purchases;
        } else if (stored.level < expected.level ||
                   stored.unlocked.size() < expected.unlocked.size()) {
            std::fprintf(stderr, "store_soak: kill %d: a reported step is missing\n", kill + 1);
            ++lost;
        } else {
            std::fprintf(stderr, "store_soak: kill %d: a step is only partly stored\n", kill + 1);
            ++corrupt;
        }
        progress = stored;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    fmt::print("store_soak kills={} lost={} corrupt={}\n", kills, lost, corrupt);
    fmt::print(
        "store_soak: {} level wins and {} purchases stored in {:.0f} s (level {}, {} coins)\n",
        wins, purchases, seconds, progress.level, progress.coins);
    return lost == 0 && corrupt == 0 ? 0 : 1;
}
