// The shipped level scene played start to finish by the game binary, headless, on a fresh data
// directory: holding the pointer on the scene starts the tutorial level, and the outcome is read
// back from the log and the saved progress. The bonus levels are played the same way inside this
// process, so that the boss can be looked at once the game is over.

#include "analytics_events.h"
#include "bombs/hit_ground_effect.h"
#include "common/level.h"
#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/slider.h"
#include "game/data_manager.h"
#include "game/game_manager.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// `script`, or for none a hold to start written into `dir`.
fs::path scriptOrHold(const fs::path& script, const fs::path& dir) {
    if (!script.empty()) return script;
    const fs::path hold = dir / "input.json";
    std::ofstream(hold) << holdToStart();
    return hold;
}

// A fresh progress store in `data` with level `level` of theme `theme` selected.
void selectLevel(const fs::path& data, int theme, int level) {
    engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data);
    ASSERT_TRUE(opened.store) << opened.error;
    opened.store->setInt("SelectedTheme", theme);
    opened.store->setInt("Theme" + std::to_string(theme) + "_CurrentLevel", level);
    opened.store->flush();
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

// The level scene played headless in this process, as the binary plays it, until its destruction:
// the scene's objects stay to be looked at after `frames` frames. `setUp` may add to the engine
// before the first frame.
class InProcessLevelRun {
  public:
    InProcessLevelRun(const fs::path& script, const fs::path& data, int frames, uint64_t seed,
                      const std::function<void(engine::Engine&)>& setUp = {}) {
        engine::Log::addSink(log_);
        engine::AppOptions appOptions;
        appOptions.consoleLog = false;
        appOptions.dataDir = data;
        appOptions.seed = seed;
        engine::PresentationOptions options;
        options.headless = true;
        options.inputScript = script;
        std::string error;
        app_ = engine::AppSetup::create(appOptions, error);
        if (app_) presentation_ = engine::Presentation::start(app_->engine(), options, error);
        const bool ready = presentation_ &&
                           engine::installGameSystems(app_->engine(), true, error) &&
                           app_->engine().scenes().loadNow("MyLevel", error);
        EXPECT_TRUE(ready) << error;
        if (ready && setUp) setUp(app_->engine());
        if (ready) presentation_->run(frames);
    }
    ~InProcessLevelRun() {
        presentation_.reset();
        app_.reset();
        engine::Log::removeSink(log_);
    }

    bool started() const { return presentation_ != nullptr; }
    // Plays `frames` more frames.
    void play(int frames) { presentation_->run(frames); }
    engine::Engine& engine() { return app_->engine(); }
    // Every log line, errors marked "[error] " as in the log file.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& entry : log_->entries())
            out.push_back((entry.level == engine::LogLevel::Error ? "[error] " : "") + entry.text);
        return out;
    }

  private:
    std::shared_ptr<engine::CaptureSink> log_ = std::make_shared<engine::CaptureSink>();
    std::unique_ptr<engine::AppSetup> app_;
    std::unique_ptr<engine::Presentation> presentation_;
};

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
        ASSERT_NO_FATAL_FAILURE(playLevelScene(script, data, log, 3000));

        const std::vector<std::string> lines = readLines(log);
        const auto dump = [&] { return joinLines(lines); };
        EXPECT_EQ(findLine(lines, "[error]"), -1) << dump();
        const int selection = findLine(lines, "CurrentLevel = 1, SelectedTheme = 1");
        const int found = findLine(lines, "level in theme found, l=t1_l1");
        const int fight = findLine(lines, "CheckGameFinish player.bombValue=");
        EXPECT_EQ(selection, 0) << dump();
        EXPECT_EQ(found, 1) << dump();
        EXPECT_GT(fight, found) << dump();
        // A win has raised the level already when its end is reported.
        EXPECT_EQ(queuedEventsIn(data),
                  (std::vector<std::string>{
                      "ns_game_start_level level=1001",
                      c.won ? "ns_game_end_level level=1002" : "ns_game_end_level level=1001"}));

        engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data);
        ASSERT_TRUE(opened.store) << opened.error;
        engine::KeyValueStore& store = *opened.store;
        // A win counts towards the review prompt.
        EXPECT_EQ(store.getInt("tavrinsdk_review_counter", 0), c.won ? 1 : 0);
        EXPECT_EQ(store.getInt("Theme1_CurrentLevel", 1), c.won ? 2 : 1);
        // Coins come in tens (pickups) and fives (blasts reaching enemies), multiplied by a
        // whole bridge segment at most; the tutorial's winner has taken every coin on the road.
        const int32_t coins = store.getInt("PlayerCoins", 0);
        EXPECT_EQ(coins % 5, 0) << coins;
        EXPECT_GE(coins, c.won ? 90 : 5) << coins;
    }
}

// Every level after the tutorial but the bonus levels is won by the steering its script
// replay (each gate pair has a good and a bad side) and lost by holding to start alone, which
// takes the bad side of every pair; the outcome must not hang on the random seed. One test per
// level, so that they run side by side.
struct ThemeLevel {
    int theme;
    int level;
};
// "t1_l2": the level's name, also the test's, so CTest names stay the same from build to build.
void PrintTo(const ThemeLevel& themeLevel, std::ostream* os) {
    *os << "t" << themeLevel.theme << "_l" << themeLevel.level;
}

class LaterLevels : public ::testing::TestWithParam<ThemeLevel> {};

TEST_P(LaterLevels, AreWonBySteeringAndLostWithout) {
    const fs::path scripts = fs::path(BLASTLINE_TEST_DATA) / "scripts";
    const auto [theme, level] = GetParam();
    const std::string levelName = ::testing::PrintToString(GetParam());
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
            const fs::path script = scriptOrHold(run.script, dir.path());
            const fs::path data = dir.path() / "data";
            ASSERT_NO_FATAL_FAILURE(selectLevel(data, theme, level));
            const fs::path log = dir.path() / "run.log";
            // A minute of game time, the longest a level may last.
            ASSERT_NO_FATAL_FAILURE(playLevelScene(script, data, log, 3600, seed));

            const std::vector<std::string> lines = readLines(log);
            EXPECT_EQ(findLine(lines, "[error]"), -1) << joinLines(lines);
            EXPECT_EQ(findLine(lines, "level in theme found, l=" + levelName), 1)
                << joinLines(lines);
            const std::string end = "ns_game_end_level level=" + std::to_string(theme) +
                                    fmt::format("{:03d}", run.won ? level + 1 : level);
            const auto events = queuedEventsIn(data);
            EXPECT_NE(std::find(events.begin(), events.end(), end), events.end()) << end;

            engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(data);
            ASSERT_TRUE(opened.store) << opened.error;
            EXPECT_EQ(opened.store->getInt(counterKey, 1), run.won ? level + 1 : level);
            if (run.won) {
                EXPECT_GT(opened.store->getInt("PlayerCoins", 0), 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MyLevelTest, LaterLevels,
                         ::testing::Values(ThemeLevel{1, 2}, ThemeLevel{1, 3}, ThemeLevel{1, 4},
                                           ThemeLevel{1, 5}, ThemeLevel{1, 6}, ThemeLevel{1, 7},
                                           ThemeLevel{1, 8}, ThemeLevel{2, 1}, ThemeLevel{2, 2},
                                           ThemeLevel{2, 3}, ThemeLevel{2, 4}, ThemeLevel{2, 5},
                                           ThemeLevel{2, 6}, ThemeLevel{2, 7}, ThemeLevel{2, 8},
                                           ThemeLevel{3, 1}, ThemeLevel{3, 2}, ThemeLevel{3, 3},
                                           ThemeLevel{3, 4}, ThemeLevel{3, 5}, ThemeLevel{3, 6},
                                           ThemeLevel{3, 7}, ThemeLevel{3, 8}),
                         ::testing::PrintToStringParamName());

// Level 9 of each theme is a bonus level, won as soon as the bombs run out in the boss fight. The
// scripted steering arrives with fewer bombs than the boss's health (a hit takes 1), so the boss
// still stands when the last bomb has gone, and the level is won all the same. Nothing loses a
// bonus level: holding alone, down the gap between the gates of every pair, wins it too, though
// its single bomb is lost on the road and the boss is never reached, since the fight then starts
// with no bombs.
TEST(MyLevelTest, BonusLevelsAreWonWhenTheBombsRunOutWithTheBossStillStanding) {
    const fs::path scripts = fs::path(BLASTLINE_TEST_DATA) / "scripts";
    for (const int theme : {1, 2, 3}) {
        const std::string levelName = "t" + std::to_string(theme) + "_l9";
        const std::string counterKey = "Theme" + std::to_string(theme) + "_CurrentLevel";
        const struct {
            const char* name;
            fs::path script;
            std::vector<int> seeds;
            bool reachesBoss;
        } runs[] = {{"scripted steering", scripts / (levelName + "_win.json"), {1, 7}, true},
                    {"hold only", "", {1}, false}};
        for (const auto& run : runs) {
            for (const int seed : run.seeds) {
                SCOPED_TRACE(levelName + ", " + run.name + ", seed " + std::to_string(seed));
                TempDir dir;
                const fs::path script = scriptOrHold(run.script, dir.path());
                const fs::path data = dir.path() / "data";
                ASSERT_NO_FATAL_FAILURE(selectLevel(data, theme, 9));
                // A minute of game time, the longest a level may last.
                InProcessLevelRun level(script, data, 3600, seed);
                ASSERT_TRUE(level.started());

                const std::vector<std::string> lines = level.lines();
                EXPECT_EQ(findLine(lines, "[error]"), -1) << joinLines(lines);
                EXPECT_EQ(findLine(lines, "level in theme found, l=" + levelName), 1)
                    << joinLines(lines);
                const std::string end = "ns_game_end_level level=" + std::to_string(theme) + "010";
                const auto events = queuedEventsIn(data);
                EXPECT_NE(std::find(events.begin(), events.end(), end), events.end()) << end;

                GameManager* game = GameManager::instance.get();
                ASSERT_TRUE(game);
                EXPECT_EQ(game->state, GameManager::State::FINISH);
                EXPECT_TRUE(game->isPlayerWin);
                ASSERT_TRUE(game->player);
                EXPECT_LE(game->player->bombValue, 0);
                const Level* built = game->GetCurrentLevel();
                ASSERT_TRUE(built);
                EXPECT_TRUE(built->isBonusLevel);
                int bosses = 0;
                for (const Enemy* enemy : level.engine().world().findAll<Enemy>()) {
                    if (!enemy->isBoss) continue;
                    ++bosses;
                    EXPECT_GT(enemy->health, 0.0f);
                    if (run.reachesBoss) {
                        EXPECT_LT(enemy->health, float(built->bossHealth))
                            << "the boss was never reached";
                    }
                    EXPECT_NE(enemy->state, Enemy::State::DEAD);
                    // A standing boss's bar would cover the end screen's title and award.
                    if (const engine::UiSlider* bar = enemy->HealthBar.get()) {
                        EXPECT_FALSE(bar->gameObject().activeInHierarchy());
                    }
                }
                EXPECT_EQ(bosses, 1);
                // The end of a bonus level says so; the lose screen's award line is not shown.
                const engine::GameObject* bonus = level.engine().world().findObject("BonusLabel");
                ASSERT_TRUE(bonus);
                EXPECT_TRUE(bonus->activeInHierarchy());
                // Its title says what the run earned, the boss standing or not.
                ASSERT_TRUE(game->WinMenu);
                const engine::Transform* title = game->WinMenu->transform().find("Title");
                ASSERT_TRUE(title);
                EXPECT_EQ(title->gameObject().getComponent<engine::UiText>()->text,
                          "Bonus: +" + std::to_string(game->awardedCoins()) + " coins");

                engine::KeyValueStore& store = level.engine().get<engine::StoreSystem>().store();
                EXPECT_EQ(store.getInt(counterKey, 1), 10);
                EXPECT_GT(store.getInt("PlayerCoins", 0), 0);
                // A theme has no level 10: the next pick opens the next theme at its first level,
                // and the last theme starts again at its first level.
                ASSERT_TRUE(DataManager::instance);
                const Level* next = DataManager::instance->GetCurrentLevelObj();
                ASSERT_TRUE(next);
                EXPECT_EQ(next->ThemeId, theme < 3 ? theme + 1 : 3);
                EXPECT_EQ(next->LevelId, 1);
            }
        }
    }
}

// The tutorial's boss, thrown about by the killing blast, shows its ground hit where it lands, on
// the ground or on a bridge segment: its hip and head each show theirs at most once.
TEST(MyLevelTest, ADeadBossShowsWhereItLands) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    ASSERT_NO_FATAL_FAILURE(selectLevel(data, 1, 1));
    InProcessLevelRun level(scriptOrHold("", dir.path()), data, 3000, 1);
    ASSERT_TRUE(level.started());
    GameManager* game = GameManager::instance.get();
    ASSERT_TRUE(game);
    ASSERT_TRUE(game->isPlayerWin);
    Enemy* boss = nullptr;
    for (Enemy* enemy : level.engine().world().findAll<Enemy>())
        if (enemy->isBoss) boss = enemy;
    ASSERT_TRUE(boss);
    const std::vector<HitGroundEffect*> parts =
        boss->gameObject().getComponentsInChildren<HitGroundEffect>();
    ASSERT_EQ(parts.size(), 2u);
    int landed = 0;
    for (const HitGroundEffect* part : parts)
        landed += part->hasHit();
    EXPECT_GE(landed, 1);
    int effects = 0;
    for (engine::GameObject* root : level.engine().world().roots())
        effects += !root->isTemplate() && root->name() == "HitEffect" &&
                   root->transform().localScale() == engine::Vec3(3.0f);
    EXPECT_EQ(effects, landed);
}

// Bombs that nothing can throw used to hold the boss fight open for ever: a count above the 400
// displayed bombs against a boss that outlasts them, or a boss moved out of the throws' reach.
// Either way the level now ends, lost, soon after the throwing is over.
TEST(MyLevelTest, BossFightsWithBombsNothingCanThrowStillEnd) {
    const fs::path scripts = fs::path(BLASTLINE_TEST_DATA) / "scripts";
    for (const bool outOfReach : {false, true}) {
        SCOPED_TRACE(outOfReach ? "boss out of reach" : "over 400 bombs against a tough boss");
        TempDir dir;
        const fs::path script = scriptOrHold("", dir.path());
        const fs::path data = dir.path() / "data";
        ASSERT_NO_FATAL_FAILURE(selectLevel(data, 1, 1));
        InProcessLevelRun level(script, data, 90, 1);
        ASSERT_TRUE(level.started());
        GameManager* game = GameManager::instance.get();
        ASSERT_TRUE(game && game->player);
        ASSERT_EQ(game->state, GameManager::State::PLAY);
        Enemy* boss = nullptr;
        for (Enemy* enemy : level.engine().world().findAll<Enemy>())
            if (enemy->isBoss) boss = enemy;
        ASSERT_TRUE(boss);
        if (outOfReach)
            boss->transform().setPosition(boss->transform().position() + engine::Vec3(60, 0, 0));
        else
            game->player->UpdateBomb(450);
        int frames = 0;
        while (game->state != GameManager::State::BOSS_FIGHT && frames < 5000) {
            level.play(10);
            frames += 10;
        }
        ASSERT_EQ(game->state, GameManager::State::BOSS_FIGHT);
        // Thrown bombs explode again at every new touch, so only a very tough boss outlasts them.
        if (!outOfReach) boss->UpdateOriginalHealth(1e6f);
        const int32_t bombsAtTheFight = game->player->bombValue;
        EXPECT_GE(bombsAtTheFight, outOfReach ? 1 : 401);
        level.play(60 * 12);
        EXPECT_EQ(game->state, GameManager::State::FINISH);
        EXPECT_FALSE(game->isPlayerWin);
        EXPECT_GT(boss->health, 0.0f);
        EXPECT_GE(game->player->bombValue, 1);
        if (outOfReach) {
            EXPECT_EQ(game->player->bombValue, bombsAtTheFight);
        }
        EXPECT_EQ(findLine(level.lines(), "[error]"), -1) << joinLines(level.lines());
    }
}

// Ray casts and sphere overlaps around the vehicle at the start of every frame, after each
// physics step and after the animation: everywhere game code may ask between two steps.
class QueryProbe : public engine::EngineSystem {
  public:
    void beginFrame() override { probe(); }
    void fixedStep(float) override { probe(); }
    void afterLateUpdate() override { probe(); }
    int hits = 0;

  private:
    void probe() {
        auto* physics = engine().system<engine::PhysicsWorld>();
        const Player* player = GameManager::CurrentPlayer();
        if (!physics || !player) return;
        const engine::Vec3 at = player->transform().position();
        engine::RaycastHit hit;
        for (const engine::Vec3 direction : {-engine::kUp, engine::kForward, engine::kRight})
            hits += physics->raycast(at + engine::kUp * 3.0f, direction, 30.0f,
                                     engine::PhysicsWorld::kAllLayers, hit, true);
        hits +=
            int(physics->overlapSphere(at, 4.0f, engine::PhysicsWorld::kAllLayers, true).size());
    }
};

// Every body's pose and velocities, bit for bit, in creation order.
std::vector<float> bodyStates(engine::World& world) {
    std::vector<float> state;
    for (const engine::Rigidbody* body : world.findAll<engine::Rigidbody>()) {
        const engine::Vec3 p = body->position(), v = body->velocity(), w = body->angularVelocity();
        const engine::Quat q = body->rotation();
        state.insert(state.end(),
                     {p.x, p.y, p.z, q.w, q.x, q.y, q.z, v.x, v.y, v.z, w.x, w.y, w.z});
    }
    return state;
}

// Queries change nothing in the simulation: the laser level with the most bodies, played by its
// winning script, ends with every body exactly where it ends without extra queries.
TEST(MyLevelTest, PhysicsQueriesLeaveTheSimulationAsItIs) {
    const fs::path script = fs::path(BLASTLINE_TEST_DATA) / "scripts" / "t3_l8_win.json";
    struct Outcome {
        std::vector<float> bodies;
        int32_t bombValue = 0;
        bool won = false;
        int hits = 0;
    };
    auto play = [&](bool probed) {
        TempDir dir;
        const fs::path data = dir.path() / "data";
        selectLevel(data, 3, 8);
        QueryProbe* probe = nullptr;
        InProcessLevelRun level(script, data, 3600, 1, [&](engine::Engine& engine) {
            if (probed) probe = engine.addSystem(std::make_unique<QueryProbe>());
        });
        Outcome outcome;
        outcome.bodies = bodyStates(level.engine().world());
        if (const GameManager* game = GameManager::instance.get()) {
            outcome.won = game->isPlayerWin;
            if (game->player) outcome.bombValue = game->player->bombValue;
        }
        if (probe) outcome.hits = probe->hits;
        return outcome;
    };
    const Outcome plain = play(false);
    const Outcome probed = play(true);
    EXPECT_GT(probed.hits, 1000);
    EXPECT_GT(plain.bodies.size(), 100u);
    ASSERT_EQ(plain.bodies.size(), probed.bodies.size());
    EXPECT_EQ(
        std::memcmp(plain.bodies.data(), probed.bodies.data(), plain.bodies.size() * sizeof(float)),
        0);
    EXPECT_EQ(plain.bombValue, probed.bombValue);
    EXPECT_TRUE(plain.won);
    EXPECT_EQ(plain.won, probed.won);
}

}  // namespace
