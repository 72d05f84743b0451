#pragma once

// The level scene as the game plays it, for the level benches: the source tree's content with
// level t2_l4 pinned to the copy under bench/data (so later level edits do not move the goal),
// a fresh data directory with that level selected, and its winning input replayed.

#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/core/engine.h"
#include "engine/store/store.h"
#include "game/game_manager.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace bench {

namespace fs = std::filesystem;

inline const fs::path kBenchData = BLASTLINE_BENCH_DATA;
constexpr int kPinnedTheme = 2;
constexpr int kPinnedLevel = 4;
constexpr const char* kPinnedLevelFile = "levels/t2_l4.json";
constexpr const char* kWinningScript = "t2_l4_win.json";

// A scratch directory holding a copy of the game's content (with the pinned level) and a data
// directory in which the pinned level is selected; removed with its contents.
class LevelDirectories {
  public:
    explicit LevelDirectories(std::string_view prefix) {
        std::string pattern =
            (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        root_ = mkdtemp(pattern.data());
    }
    ~LevelDirectories() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    LevelDirectories(const LevelDirectories&) = delete;
    LevelDirectories& operator=(const LevelDirectories&) = delete;

    fs::path content() const { return root_ / "content"; }
    fs::path data() const { return root_ / "data"; }

    // False with `error` when the copy or the store cannot be made.
    bool prepare(std::string& error) {
        std::error_code ec;
        fs::copy(BLASTLINE_DEFAULT_CONTENT, content(), fs::copy_options::recursive, ec);
        if (!ec)
            fs::copy_file(kBenchData / kPinnedLevelFile, content() / kPinnedLevelFile,
                          fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = fmt::format("cannot copy the content: {}", ec.message());
            return false;
        }
        engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data());
        if (!opened.store) {
            error = opened.error;
            return false;
        }
        opened.store->setInt("SelectedTheme", kPinnedTheme);
        opened.store->setInt(fmt::format("Theme{}_CurrentLevel", kPinnedTheme), kPinnedLevel);
        opened.store->flush();
        return true;
    }

  private:
    fs::path root_;
};

// The level scene loaded into a running game, headless or in an off-screen window, with the
// winning input of the pinned level queued.
struct LevelRun {
    std::unique_ptr<engine::AppSetup> app;
    std::unique_ptr<engine::Presentation> presentation;

    engine::Engine& engine() { return app->engine(); }

    bool start(const LevelDirectories& dirs, bool headless, std::string& error) {
        engine::AppOptions appOptions;
        appOptions.consoleLog = false;
        appOptions.seed = 1;
        appOptions.contentDir = dirs.content();
        appOptions.dataDir = dirs.data();
        app = engine::AppSetup::create(appOptions, error);
        if (!app) return false;
        engine::PresentationOptions options;
        options.headless = headless;
        options.window.vsync = false;
        options.inputScript = kBenchData / kWinningScript;
        presentation = engine::Presentation::start(app->engine(), options, error);
        return presentation && engine::installGameSystems(app->engine(), headless, error) &&
               app->engine().scenes().loadNow("MyLevel", error);
    }

    // True once the level is over, won.
    static bool won() {
        const GameManager* game = GameManager::instance.get();
        return game && game->state == GameManager::State::FINISH && game->isPlayerWin;
    }
    static bool finished() {
        const GameManager* game = GameManager::instance.get();
        return game && game->state == GameManager::State::FINISH;
    }
};

}  // namespace bench
