#pragma once

// The level scene as the game plays it, for the level benches: the source tree's content, a
// fresh data directory with one level selected, and that level's winning input replayed. The
// level is normally pinned to the copy under bench/data (so later level edits do not move the
// goal); most benches pin t2_l4, level_frame the heaviest level of the catalogue.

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
#include <utility>

namespace bench {

namespace fs = std::filesystem;

inline const fs::path kBenchData = BLASTLINE_BENCH_DATA;
constexpr int kPinnedTheme = 2;
constexpr int kPinnedLevel = 4;
constexpr const char* kPinnedLevelFile = "levels/t2_l4.json";

// A level of the catalogue: theme, number and name ("t2_l4": levels/t2_l4.json, whose winning
// input is t2_l4_win.json).
struct PinnedLevel {
    int theme;
    int level;
    std::string name;

    std::string file() const { return fmt::format("levels/{}.json", name); }
    std::string winningScript() const { return fmt::format("{}_win.json", name); }
};
inline const PinnedLevel kPinnedT2L4{kPinnedTheme, kPinnedLevel, "t2_l4"};
// The level with the costliest frames (the bomb stack, enemies, obstacles and lasers), measured
// over the catalogue played by its winning scripts (level_frame --catalogue).
inline const PinnedLevel kHeaviestLevel{3, 8, "t3_l8"};

// Where a level's file and its winning input come from.
struct LevelSource {
    // Its copy under this directory replaces the content's; empty: the content's own.
    fs::path levelCopies;
    // Holds its winning input.
    fs::path scripts;
};
inline const LevelSource kBenchCopies{kBenchData, kBenchData};

// A scratch directory holding a copy of the game's content (with the level's copy, if it has
// one) and a data directory in which the level is selected; removed with its contents.
class LevelDirectories {
  public:
    explicit LevelDirectories(std::string_view prefix, PinnedLevel level = kPinnedT2L4,
                              LevelSource source = kBenchCopies)
        : level_(std::move(level)), source_(std::move(source)) {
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

    const PinnedLevel& level() const { return level_; }
    fs::path winningScript() const { return source_.scripts / level_.winningScript(); }
    fs::path content() const { return root_ / "content"; }
    fs::path data() const { return root_ / "data"; }

    // False with `error` when the copy or the store cannot be made.
    bool prepare(std::string& error) {
        std::error_code ec;
        fs::copy(BLASTLINE_DEFAULT_CONTENT, content(), fs::copy_options::recursive, ec);
        if (!ec && !source_.levelCopies.empty())
            fs::copy_file(source_.levelCopies / level_.file(), content() / level_.file(),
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
        opened.store->setInt("SelectedTheme", level_.theme);
        opened.store->setInt(fmt::format("Theme{}_CurrentLevel", level_.theme), level_.level);
        opened.store->flush();
        return true;
    }

  private:
    PinnedLevel level_;
    LevelSource source_;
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
        options.inputScript = dirs.winningScript();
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
