/*
 * Plays the level scene from its first frame to the win or lose menu and checks state, menus,
 * cameras, coins, stored progress, events and log lines. The fixture's buildScene wires a
 * GameManager to a small catalogue and its scene objects, and the first step then copies the level
 * template into the scene and collects the enemies. From there the tests drive the state changes
 * directly or through the start throw, and advance time so that the repeating end check of the
 * boss fight can decide. The parameterized tests share that path and vary bombs, bosses and level
 * kind. The last tests cover reloading the scene and installing the engine systems.
 */
#include "common/level.h"
#include "engine/anim/animation.h"
#include "engine/app/app.h"
#include "engine/audio/audio.h"
#include "engine/cameras/cameras.h"
#include "engine/physics/physics.h"
#include "game/data_manager.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "level_objects/avoid_fall.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "remote_config_fixture.h"
#include "services/ads_manager.h"
#include "ui/running_number.h"
#include "ui/sound_manager.h"

#include <limits>
#include <optional>

namespace {

using State = GameManager::State;

// One scene source scene, "MyLevel", whose only object is a marker, so a reload can be seen.
class MarkerScenes : public engine::SceneSource {
  public:
    // The template tree is created in the given world and the class keeps just a plain pointer to
    // its root, so that world's objects must stay alive while this source is in use.
    explicit MarkerScenes(engine::World& world) {
        root_ = world.createTemplateObject("MyLevel");
        world.createTemplateObject("Marker", &root_->transform());
    }
    bool hasScene(const std::string& name) const override { return name == "MyLevel"; }
    // Ignores the name and the error text, since there is one scene to hand out; hasScene is what
    // turns other names down.
    engine::GameObject* sceneTemplate(const std::string&, std::string&) override { return root_; }

  private:
    engine::GameObject* root_;
};

// The level scene built in code: a one-level catalogue (theme 1, level 1, boss health 50), the
// menus, the labels with their counters, the vehicle, the start arm with a 0.5 s "Throw" whose
// end calls OnThrowFinished, the cameras, a sound manager and the GameManager wired to all of it.
// Enemies added before the first frame are collected when the level is built.
class GameFlow : public GameTest {
  protected:
    GameFlow() {
        engine.addSystem(std::make_unique<engine::PhysicsWorld>());
        engine.addSystem(std::make_unique<engine::AnimationSystem>());
        engine.addSystem(std::make_unique<engine::CameraSystem>());
        engine.addSystem(std::make_unique<engine::AudioSystem>(true));
    }

    // Without a parent the object is created at the top of the scene.
    engine::GameObject* object(const char* name, engine::GameObject* parent = nullptr) {
        return world().createObject(name, parent ? &parent->transform() : nullptr);
    }

    // Creates the objects but runs no frame. Tests use that gap to add enemies or change the level
    // template, because the first step copies the level and collects the enemies.
    void buildScene() {
        auto* levelRoot = world().createTemplateObject("Level1");
        level = levelRoot->addComponent<Level>();
        level->ThemeId = 1;
        level->LevelId = 1;
        level->bossHealth = 50;
        // The position, the doubled scale and the 90 degree turn are there to be told apart in the
        // built copy, which must drop the first two and keep the rotation.
        levelRoot->transform().setLocalPosition({5.0f, 0.0f, 0.0f});
        levelRoot->transform().setLocalScale(engine::Vec3(2.0f));
        levelRoot->transform().setLocalEulerAngles({0.0f, 90.0f, 0.0f});
        level->LevelEndBombTarget =
            world().createTemplateObject("BossZone", &levelRoot->transform());
        level->roadSpline = world()
                                .createTemplateObject("Road", &levelRoot->transform())
                                ->addComponent<engine::RoadPath>();
        level->roadSpline->points = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}};
        object("DataManager")->addComponent<DataManager>()->LevelList.emplace_back(level);

        game = object("GameManager")->addComponent<GameManager>();
        game->LevelHolder = object("LevelHolder");
        game->StartWaitMenu = object("StartWaitMenu");
        game->BossFightMenu = object("BossFightMenu");
        game->BossFightTutorialMenu = object("BossFightTutorialMenu");
        game->WinMenu = object("WinMenu");
        // The three buttons are children of WinMenu. The tests read a button's own active flag,
        // which is independent of whether the menu around it is shown.
        game->WinNextButton = object("WinNextButton", game->WinMenu.get());
        game->WinVideoButton = object("WinVideoButton", game->WinMenu.get());
        game->WinContinueButton = object("WinContinueButton", game->WinMenu.get());
        game->LoseMenu = object("LoseMenu");
        game->PopupVideoNotReady = object("PopupVideoNotReady");
        game->LevelText = object("LevelText")->addComponent<engine::UiText>();
        game->PlayerCoinText = label("PlayerCoinText");
        game->WinCoinText = label("WinCoinText");

        auto* vehicle = object("Player");
        follower = vehicle->addComponent<engine::PathFollower>();
        game->splineFollower = follower;
        game->player = vehicle->addComponent<Player>();
        game->playerFollowerSplineFollower =
            object("PlayerFollower")->addComponent<engine::PathFollower>();

        auto* arm = object("Arm");
        auto throwClip = std::make_shared<engine::AnimationClip>();
        throwClip->length = 0.5f;
        throwClip->events.push_back({0.5f, "OnThrowFinished"});
        arm->addComponent<engine::Animator>()->states.push_back({"Throw", throwClip});
        arm->addComponent<Arms>();
        game->Arm = arm;

        auto* cameras = object("MainCamera");
        game->VcamBoss = object("VcamBoss")->addComponent<engine::VirtualCamera>();
        game->VcamWin = object("VcamWin")->addComponent<engine::VirtualCamera>();
        auto* play = object("VcamPlay")->addComponent<engine::VirtualCamera>();
        game->VcamAnimator = cameras->addComponent<engine::CameraSwitcher>();
        // These state names are what the tests read back from currentState.
        game->VcamAnimator->states = {
            {"Play", play}, {"Boss", game->VcamBoss}, {"Win", game->VcamWin}};

        auto* sound = object("SoundManager");
        soundSource = sound->addComponent<engine::AudioSource>();
        std::string error;
        auto* manager = sound->addComponent<SoundManager>();
        manager->winSound = engine::AudioClip::load(
            std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds/win.wav", error);
        // ASSERT_TRUE leaves just the function it stands in, which must return void. It is the
        // last statement here, so the rest of the scene is wired by the time it can fail.
        ASSERT_TRUE(manager->winSound) << error;
    }

    engine::Ref<engine::UiText> label(const char* name) {
        auto* text = object(name)->addComponent<engine::UiText>();
        text->gameObject().addComponent<RunningNumber>();
        return text;
    }

    // A far-away enemy (it never runs at the vehicle) whose hip carries a body without gravity,
    // so the test sets its speed.
    Enemy* addEnemy(bool boss) {
        auto* figure = object(boss ? "Boss" : "Enemy");
        figure->transform().setPosition({0.0f, 0.0f, 1000.0f});
        auto* enemy = figure->addComponent<Enemy>();
        enemy->isBoss = boss;
        auto* hip = object("Hip", figure);
        hip->addComponent<engine::SphereCollider>();
        hip->addComponent<engine::Rigidbody>()->setUseGravity(false);
        // The hip's body is what setSliding moves, so the enemy has to know its hip before that is
        // called.
        enemy->hip = hip;
        return enemy;
    }
    // A speed of 1 along x stands for a boss still in motion, zero for one at rest; the end check
    // treats the two differently.
    static void setSliding(Enemy& enemy, bool sliding) {
        enemy.hip->getComponent<engine::Rigidbody>()->setVelocity(
            {sliding ? 1.0f : 0.0f, 0.0f, 0.0f});
    }

    // Builds the scene and runs its first frame (the level is built).
    void start() {
        buildScene();
        step();
    }
    // Advances in quarter-second steps, so 0.75 takes three and 1.0 takes four. The small margin
    // keeps a rounding error in the argument from adding a step. Values between two quarters round
    // up to the next one.
    void stepSeconds(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.25f)
            engine.step(0.25f);
    }
    // From the start menu straight into the boss fight with `bombs` bombs.
    void enterBossFight(int32_t bombs) {
        // Entering PLAY sets the bomb count to 1, so the wanted count has to be written after this
        // call and before the fight begins.
        game->ChangeState(State::PLAY);
        game->player->bombValue = bombs;
        game->OnReachBossPos(false);
    }

    bool shown(const engine::Ref<engine::GameObject>& menu) const { return menu->activeSelf(); }
    // The order is start, boss fight, win, lose, video notice, and the expected vectors follow it.
    // The tutorial menu is not part of it and is checked on its own.
    std::vector<bool> menus() const {
        return {shown(game->StartWaitMenu), shown(game->BossFightMenu), shown(game->WinMenu),
                shown(game->LoseMenu), shown(game->PopupVideoNotReady)};
    }

    // Points to the template, not to the copy in the scene, so changes meant for the built level
    // must be made before the first frame. All four pointers are null until buildScene has run.
    Level* level = nullptr;
    GameManager* game = nullptr;
    engine::PathFollower* follower = nullptr;
    engine::AudioSource* soundSource = nullptr;
};

TEST_F(GameFlow, BuildsTheLevelAndWaitsAtTheStartMenu) {
    store().setInt("PlayerCoins", 120);
    buildScene();
    Enemy* boss = addEnemy(true);
    Enemy* grunt = addEnemy(false);
    // A value other than 1 shows that the level build overwrites the health of an ordinary enemy.
    grunt->health = 7.0f;
    step();

    EXPECT_EQ(engine.time().targetFrameRate, 60);
    // The child is read on the next line, so the test must stop here if the level was not built.
    ASSERT_EQ(game->LevelHolder->transform().childCount(), 1);
    engine::Transform& copy = *game->LevelHolder->transform().child(0);
    EXPECT_EQ(game->GetCurrentLevel(), copy.gameObject().getComponent<Level>());
    // Position and scale are reset to 0 and 1, while the template's 90 degree turn survives.
    EXPECT_EQ(copy.localPosition(), engine::Vec3(0.0f));
    EXPECT_EQ(copy.localScale(), engine::Vec3(1.0f));
    EXPECT_NEAR(copy.eulerAngles().y, 90.0f, 1e-3f);

    engine::GameObject* bossZone =
        copy.find("BossZone") ? &copy.find("BossZone")->gameObject() : nullptr;
    ASSERT_NE(bossZone, nullptr);
    // The boss zone, the camera targets and both followers' roads have to lie in the copy; the
    // template's own objects would be different addresses.
    EXPECT_EQ(game->bossZone.get(), bossZone);
    for (auto* vcam : {game->VcamBoss.get(), game->VcamWin.get()}) {
        EXPECT_EQ(vcam->follow.get(), bossZone);
        EXPECT_EQ(vcam->lookAt.get(), bossZone);
    }
    engine::RoadPath* road = copy.find("Road")->gameObject().getComponent<engine::RoadPath>();
    EXPECT_EQ(follower->path.get(), road);
    EXPECT_EQ(game->playerFollowerSplineFollower->path.get(), road);

    EXPECT_EQ(game->LevelText->text, "Level 1");
    EXPECT_EQ(game->PlayerCoinText->text, "120");
    EXPECT_EQ(game->coin, 0);
    EXPECT_EQ(game->state, State::STARTWAIT);
    EXPECT_EQ(menus(), (std::vector<bool>{true, false, false, false, false}));

    ASSERT_EQ(game->enemyList.size(), 2u);
    // The boss takes its health from the level's bossHealth of 50, ordinary enemies get 1, and the
    // original health value is set along with it.
    EXPECT_EQ(boss->health, 50.0f);
    EXPECT_EQ(boss->originalHealthValue(), 50.0f);
    EXPECT_EQ(grunt->health, 1.0f);
    EXPECT_EQ(grunt->originalHealthValue(), 1.0f);
    EXPECT_TRUE(log->contains("CurrentLevel = 1, SelectedTheme = 1"));
}

// A missing DataManager costs one error line and the level, but the manager still reaches the
// start state and shows its menu. The other references stay unset here as well.
TEST_F(GameFlow, WithoutACatalogueTheStartMenuStillShows) {
    auto* manager = object("GameManager")->addComponent<GameManager>();
    manager->StartWaitMenu = object("StartWaitMenu");
    step();
    EXPECT_EQ(errorLines(), std::vector<std::string>{
                                "GameManager: no DataManager in the scene, no level to build"});
    EXPECT_EQ(manager->state, State::STARTWAIT);
    EXPECT_TRUE(manager->StartWaitMenu->activeSelf());
    EXPECT_EQ(manager->GetCurrentLevel(), nullptr);
}

TEST_F(GameFlow, TheEndOfTheStartThrowStartsPlay) {
    buildScene();
    auto* prop = object("Prop");
    prop->addComponent<engine::SphereCollider>();
    auto* propBody = prop->addComponent<engine::Rigidbody>();
    prop->addComponent<AvoidFall>();
    step();
    // AvoidFall holds the body kinematic while the game waits; the checks after the throw expect
    // it to be released.
    EXPECT_TRUE(propBody->isKinematic());

    auto* arm = game->Arm->getComponent<engine::Animator>();
    // Asked every frame the pointer is held: the throw under way is not restarted.
    for (int frame = 0; frame < 20; ++frame) {
        game->OnStartWaitPlayButton();
        step();
        ASSERT_EQ(game->state, State::STARTWAIT) << "frame " << frame;
    }
    // Twenty frames of 1/60 s make about 0.33 s. A throw restarted by each request would stay near
    // zero.
    EXPECT_NEAR(arm->stateTime(), 20.0 / 60, 1e-3);
    // The 0.5 s clip needs 30 frames, so about 10 remain and 12 leaves some slack. The state test
    // ends the loop as soon as play begins, so the start button is not pressed during PLAY.
    for (int frame = 0; frame < 12 && game->state == State::STARTWAIT; ++frame) {
        game->OnStartWaitPlayButton();
        step();
    }

    EXPECT_EQ(game->state, State::PLAY);
    EXPECT_FALSE(game->Arm->activeSelf());
    EXPECT_FALSE(propBody->isKinematic());
    EXPECT_EQ(game->player->bombValue, 1);
    EXPECT_EQ(follower->followSpeed, game->player->speed);
    EXPECT_EQ(game->VcamAnimator->currentState(), "Play");
    EXPECT_EQ(menus(), (std::vector<bool>{false, false, false, false, false}));
    // The event's level number is theme times 1000 plus the level counter: theme 1, level 1 gives
    // 1001.
    EXPECT_EQ(sentEvents(), std::vector<std::string>{"ns_game_start_level level=1001"});
}

// Asking for PLAY while already in PLAY is not ignored: the event is sent a second time and the
// bomb count returns from 9 to 1. The catalogue has no theme 2, so the built level is a fallback,
// yet the event reports the stored progress, 2 * 1000 + 7.
TEST_F(GameFlow, EveryChangeToPlayRunsItsEntryActionsAgain) {
    store().setInt("SelectedTheme", 2);
    store().setInt("Theme2_CurrentLevel", 7);
    start();
    game->ChangeState(State::PLAY);
    game->player->bombValue = 9;
    game->ChangeState(State::PLAY);
    EXPECT_EQ(sentEvents(), (std::vector<std::string>{"ns_game_start_level level=2007",
                                                      "ns_game_start_level level=2007"}));
    EXPECT_EQ(game->player->bombValue, 1);
}

TEST_F(GameFlow, TheBossFightStopsTheVehicleAndShowsTheTutorialWhenAsked) {
    start();
    game->ChangeState(State::PLAY);
    game->OnReachBossPos(true);
    EXPECT_EQ(game->state, State::BOSS_FIGHT);
    EXPECT_EQ(follower->followSpeed, 0.0f);
    EXPECT_EQ(game->VcamAnimator->currentState(), "Boss");
    EXPECT_EQ(menus(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_TRUE(game->BossFightTutorialMenu->activeSelf());
    // No frame has run since the boss was reached, so this line shows that the first end check
    // happens on entering the fight and not a second later.
    EXPECT_TRUE(log->contains("CheckGameFinish player.bombValue=1"));
}

// The end check's decision, one second into the fight.
struct BossCase {
    bool isBoss;
    bool dead;
    bool sliding;
    // Marks an enemy whose object is destroyed after the level has collected it, so the end check
    // meets an entry that is gone. The default lets the other cases leave it out.
    bool destroyed = false;
};
struct EndCase {
    const char* name;
    int32_t bombs;
    bool bonusLevel;
    std::vector<BossCase> enemies;
    std::optional<bool> won;  // none: no decision yet
};
// Names the case in test listings, so CTest names stay the same from build to build.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class EndCheck : public GameFlow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndCheck, DecidesOneSecondIntoTheFight) {
    const EndCase& c = GetParam();
    buildScene();
    // Set on the template before the first frame, so the built copy carries the flag.
    level->isBonusLevel = c.bonusLevel;
    std::vector<Enemy*> enemies;
    for (const BossCase& e : c.enemies)
        enemies.push_back(addEnemy(e.isBoss));
    // Building the level sets each enemy's health, so a boss can be marked dead only after this
    // step.
    step();
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (c.enemies[i].dead) enemies[i]->health = 0.0f;
        setSliding(*enemies[i], c.enemies[i].sliding);
        // Comes last in the loop body, since the enemy pointer must not be used once its object is
        // destroyed.
        if (c.enemies[i].destroyed) world().destroy(enemies[i]->gameObject());
    }
    step();
    enterBossFight(c.bombs);

    // Three quarters of a second bring no decision; the next quarter completes the second at which
    // the check runs again.
    stepSeconds(0.75f);
    EXPECT_EQ(game->state, State::BOSS_FIGHT);
    stepSeconds(0.25f);
    if (!c.won) {
        EXPECT_EQ(game->state, State::BOSS_FIGHT);
        // One line comes from entering the fight and one from the check at one second. A check
        // that decides the fight adds no line.
        EXPECT_EQ(countLines("CheckGameFinish player.bombValue=" + std::to_string(c.bombs)), 2);
        return;
    }
    EXPECT_EQ(game->state, State::FINISH);
    EXPECT_EQ(game->isPlayerWin, *c.won);
    EXPECT_EQ(DataManager::CurrentLevel(), *c.won ? 2 : 1);
}

// With bombs left, the fight ends early only if the boss is dead and still. With none left, a
// living boss loses it, a dead one in motion delays it, and otherwise it is won. A bonus level is
// won even with the boss alive. The case names become part of the test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndCheck,
    ::testing::Values(
        EndCase{"BombsLeftBossDeadAndStill", 5, false, {{true, true, false}}, true},
        EndCase{"BombsLeftBossDeadButSliding", 5, false, {{true, true, true}}, std::nullopt},
        EndCase{"BombsLeftBossAlive", 5, false, {{true, false, false}}, std::nullopt},
        EndCase{"OneBombLeftBossAlive", 1, false, {{true, false, false}}, std::nullopt},
        EndCase{"NoBombsBossAlive", 0, false, {{true, false, false}}, false},
        EndCase{"NoBombsBossDeadButSliding", 0, false, {{true, true, true}}, std::nullopt},
        EndCase{"NoBombsBossDeadAndStill", 0, false, {{true, true, false}}, true},
        EndCase{"NoBombsBonusLevelBossAlive", 0, true, {{true, false, true}}, true},
        EndCase{"NoBombsOneOfTwoBossesAlive",
                0,
                false,
                {{true, true, false}, {true, false, false}},
                false},
        // Ordinary enemies count for nothing, alive or sliding.
        EndCase{"OnlyOrdinaryEnemiesAlive", 0, false, {{false, false, true}}, true},
        EndCase{"AliveBossDestroyed", 0, false, {{true, false, true, true}}, true},
        EndCase{"NegativeBombCountCountsAsNone", -3, false, {{true, false, false}}, false}),
    ::testing::PrintToStringParamName());

TEST_F(GameFlow, ASlidingDeadBossIsCheckedAgainEachSecondUntilItStops) {
    buildScene();
    Enemy* boss = addEnemy(true);
    step();
    boss->health = 0.0f;
    setSliding(*boss, true);
    enterBossFight(5);
    stepSeconds(3.0f);
    EXPECT_EQ(game->state, State::BOSS_FIGHT);
    // The line on entry plus those at one, two and three seconds make four.
    EXPECT_EQ(countLines("CheckGameFinish player.bombValue=5"), 4);
    setSliding(*boss, false);
    stepSeconds(1.0f);
    EXPECT_EQ(game->state, State::FINISH);
    EXPECT_TRUE(game->isPlayerWin);
    stepSeconds(2.0f);
    // The check at four seconds decided the fight without a line, and none follows once the state
    // is FINISH.
    EXPECT_EQ(countLines("CheckGameFinish player.bombValue=5"), 4);
}

// A dead boss blown off the ground falls for good: once the bombs are gone it is given five
// checks to come to rest, and then the fight is won without it.
TEST_F(GameFlow, ADeadBossThatNeverComesToRestIsWaitedForFiveSeconds) {
    buildScene();
    Enemy* boss = addEnemy(true);
    step();
    boss->health = 0.0f;
    setSliding(*boss, true);
    enterBossFight(0);
    // The checks at one to four seconds leave the fight open; the one at five seconds gives up
    // waiting for the boss.
    stepSeconds(4.5f);
    EXPECT_EQ(game->state, State::BOSS_FIGHT);
    stepSeconds(0.5f);
    EXPECT_EQ(game->state, State::FINISH);
    EXPECT_TRUE(game->isPlayerWin);
    // Entry and the four undecided checks wrote a line each, the deciding fifth did not.
    EXPECT_EQ(countLines("CheckGameFinish player.bombValue=0"), 5);
}

// Bombs left that nothing throws (the boss is out of reach here, so the throwing finds no
// target and ends at once) no longer hold the fight open: once the throwing is over and a whole
// second passes without a hit, the fight is decided as if the bombs had run out. Hits that
// still lower the count keep it going.
struct StallCase {
    const char* name;
    bool bonusLevel;
    // Lowers the bomb count by one before each further second, standing in for hits that still
    // land.
    bool hitEverySecond;
    std::optional<bool> won;
};
void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class StalledFight : public GameFlow, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledFight, EndsOnceNothingCanBeThrown) {
    const StallCase& c = GetParam();
    buildScene();
    level->isBonusLevel = c.bonusLevel;
    addEnemy(true);
    step();
    // The count is far from zero, so an end of the fight cannot come from running out of bombs.
    enterBossFight(450);
    stepSeconds(1.0f);
    EXPECT_EQ(game->state, State::BOSS_FIGHT);
    // The throwing must be over by now, because the stall rule applies only when nothing is being
    // thrown.
    EXPECT_FALSE(game->player->isThrowing());
    // Three more seconds are allowed at most. Without hits the count stays at 450 and the fight
    // ends at two seconds; with hits it goes 449, 448, 447 and the fight stays open.
    for (int second = 0; second < 3 && game->state == State::BOSS_FIGHT; ++second) {
        if (c.hitEverySecond) game->player->bombValue -= 1;
        stepSeconds(1.0f);
    }
    if (!c.won) {
        EXPECT_EQ(game->state, State::BOSS_FIGHT);
        return;
    }
    EXPECT_EQ(game->state, State::FINISH);
    EXPECT_EQ(game->isPlayerWin, *c.won);
    // Entry and the check at one second; the check at two seconds decides.
    EXPECT_EQ(countLines("CheckGameFinish player.bombValue=450"), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, StalledFight,
                         ::testing::Values(StallCase{"BossAlive", false, false, false},
                                           StallCase{"BonusLevel", true, false, true},
                                           StallCase{"HitsStillLanding", false, true,
                                                     std::nullopt}),
                         ::testing::PrintToStringParamName());

TEST_F(GameFlow, AWinPaysRaisesTheLevelAndOffersTheNextStep) {
    store().setInt("PlayerCoins", 100);
    buildScene();
    Enemy* boss = addEnemy(true);
    step();
    enterBossFight(3);
    game->AddCoin(10);
    game->AddCoin(2);
    // The coins add up to 12, and 12 * 2.5 = 30 is the award that takes the balance from 100 to
    // 130.
    game->finishBridgeMultiply = 2.5f;
    boss->health = 0.0f;
    // Three bombs are left, but the boss is dead and at rest, so the first check after a second
    // already wins.
    stepSeconds(1.0f);

    ASSERT_EQ(game->state, State::FINISH);
    EXPECT_EQ(store().getInt("Theme1_CurrentLevel", 0), 2);
    EXPECT_EQ(DataManager::PlayerCoins(), 130);
    EXPECT_EQ(menus(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(game->VcamAnimator->currentState(), "Win");
    // No video is ready: only the continue button.
    EXPECT_FALSE(game->WinNextButton->activeSelf());
    EXPECT_FALSE(game->WinVideoButton->activeSelf());
    EXPECT_TRUE(game->WinContinueButton->activeSelf());
    EXPECT_EQ(soundSource->playsRequested(), 1u);
    EXPECT_EQ(follower->followSpeed, 0.0f);
    EXPECT_EQ(store().getInt("tavrinsdk_review_counter", 0), 1);  // the win counted
    // The level had moved on when its end was reported.
    EXPECT_EQ(sentEvents(), (std::vector<std::string>{"ns_game_start_level level=1001",
                                                      "ns_game_end_level level=1002"}));

    // The store holds 130 at once, while the labels start from the old balance and from zero and
    // count up over the following seconds.
    EXPECT_EQ(game->PlayerCoinText->text, "100");
    EXPECT_EQ(game->WinCoinText->text, "0");
    stepSeconds(5.0f);
    EXPECT_EQ(game->PlayerCoinText->text, "130");
    EXPECT_EQ(game->WinCoinText->text, "30");
}

TEST_F(GameFlow, ALossPaysTooAndKeepsTheLevel) {
    store().setInt("PlayerCoins", 40);
    buildScene();
    addEnemy(true);
    step();
    enterBossFight(0);
    game->AddCoin(5);
    // 5 * 1.5 = 7.5 rounds to the even 8, so a loss raises the balance from 40 to 48.
    game->finishBridgeMultiply = 1.5f;
    stepSeconds(1.0f);

    ASSERT_EQ(game->state, State::FINISH);
    EXPECT_FALSE(game->isPlayerWin);
    EXPECT_EQ(DataManager::PlayerCoins(), 48);
    EXPECT_EQ(DataManager::CurrentLevel(), 1);
    EXPECT_EQ(menus(), (std::vector<bool>{false, false, false, true, false}));
    // The camera stays where the fight put it; the "Win" state belongs to a win.
    EXPECT_EQ(game->VcamAnimator->currentState(), "Boss");
    EXPECT_EQ(soundSource->playsRequested(), 0u);
    EXPECT_EQ(store().getInt("tavrinsdk_review_counter", 0), 0);
    // Searches for the end event instead of comparing the whole list. It carries 1001 because a
    // loss leaves the level counter at 1.
    const auto events = sentEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "ns_game_end_level level=1001"),
              events.end());
}

TEST_F(GameFlow, TheAwardIsCoinsTimesTheBridgeMultiplierHalvesToEven) {
    struct Case {
        int32_t coin;
        float multiply;
        int32_t award;
    };
    // 3 * 1.5 = 4.5 goes down to 4 and 5 * 1.5 = 7.5 goes up to 8, both to the even neighbour.
    // Rounding halves up would turn the first into 5.
    const Case cases[] = {{3, 1.5f, 4}, {5, 1.5f, 8}, {12, 2.5f, 30}, {12, 1.0f, 12}, {0, 5.0f, 0}};
    start();
    int32_t balance = 0;
    for (const Case& c : cases) {
        game->coin = c.coin;
        game->finishBridgeMultiply = c.multiply;
        // Entering FINISH again pays again, so the balance adds up over the cases: 4, 12, 42, 54,
        // 54.
        game->ChangeState(State::FINISH);
        balance += c.award;
        EXPECT_EQ(DataManager::PlayerCoins(), balance) << c.coin << " x " << c.multiply;
    }
}

// A win's raised level and its award reach the store in one commit, so a kill cannot keep the
// one and lose the other; near the 32-bit limits the balance and the counter stop there.
TEST_F(GameFlow, ALevelEndIsOneCommitAndStopsAtTheLimits) {
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t coinsBefore, levelBefore, coin;
        float multiply;
        bool won;
        int32_t coinsAfter, levelAfter;
    };
    // The first case is an ordinary win. The second has a balance 5 short of the limit and a
    // counter already at it, and both must stop there instead of wrapping to negative. In the
    // third the product itself, four times the largest value, does not fit in 32 bits.
    const Case cases[] = {
        {100, 1, 12, 2.5f, true, 130, 2},
        {kMost - 5, kMost, 10, 1.0f, true, kMost, kMost},
        {kMost - 5, 3, kMost, 4.0f, false, kMost, 3},
    };
    buildScene();
    Enemy* boss = addEnemy(true);
    step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coinsBefore);
        // All cases share one scene and one store, so the balance and counter of the case before
        // are wiped first.
        store().eraseAll();
        store().setInt("PlayerCoins", c.coinsBefore);
        store().setInt("Theme1_CurrentLevel", c.levelBefore);
        store().flush();
        // One bomb with a dead boss leads to a win, no bombs with a living boss to a loss.
        enterBossFight(c.won ? 1 : 0);
        boss->health = c.won ? 0.0f : 10.0f;
        game->coin = c.coin;
        game->finishBridgeMultiply = c.multiply;
        // Read after the setup has been flushed and the fight entered, so the difference counts
        // just the commits made while the level ends.
        const int commitsBefore = storeCommits();
        stepSeconds(1.0f);
        ASSERT_EQ(game->state, State::FINISH);
        EXPECT_EQ(game->isPlayerWin, c.won);
        EXPECT_EQ(storeCommits() - commitsBefore, 1);
        EXPECT_EQ(DataManager::PlayerCoins(), c.coinsAfter);
        EXPECT_EQ(DataManager::CurrentLevel(), c.levelAfter);
    }
}

TEST_F(GameFlow, TheRewardedVideo) {
    start();
    // The ads have not started: no video, so the notice.
    game->OnWinRewardButton();
    EXPECT_TRUE(game->PopupVideoNotReady->activeSelf());

    // Every state change hides the popup; then the reward as the ads manager would pay it.
    store().setInt("PlayerCoins", 50);
    game->coin = 10;
    game->isPlayerWin = true;
    // Pays the plain award of 10, which takes the balance from 50 to 60.
    game->ChangeState(State::FINISH);
    EXPECT_FALSE(game->PopupVideoNotReady->activeSelf());
    EXPECT_EQ(DataManager::PlayerCoins(), 60);
    stepSeconds(0.5f);
    // The video adds twice the award, 20, so the balance reaches 80 and the win total 30. Right
    // after the call the labels stand at the first award's end values, 10 and 60, and count on
    // from there.
    game->OnVideoRewarded();
    EXPECT_EQ(DataManager::PlayerCoins(), 80);
    EXPECT_EQ(game->WinCoinText->text, "10");
    EXPECT_EQ(game->PlayerCoinText->text, "60");
    EXPECT_FALSE(game->WinNextButton->activeSelf());
    EXPECT_FALSE(game->WinVideoButton->activeSelf());
    EXPECT_TRUE(game->WinContinueButton->activeSelf());
    // One sound for the win and one for the reward.
    EXPECT_EQ(soundSource->playsRequested(), 2u);
    stepSeconds(5.0f);
    EXPECT_EQ(game->WinCoinText->text, "30");
    EXPECT_EQ(game->PlayerCoinText->text, "80");
}

TEST_F(GameFlow, NextAndRestartReloadTheLevelSceneAndAskForAnInterstitial) {
    for (const char* button : {"OnWinNextButton", "OnLoseRestartButton"}) {
        SCOPED_TRACE(button);
        // Declared inside the loop, so it is destroyed at the end of each pass; the scene
        // manager's source is set back to null before that.
        MarkerScenes scenes(world());
        engine.scenes().setSource(&scenes);
        std::string error;
        ASSERT_TRUE(engine.scenes().loadNow("MyLevel", error)) << error;
        start();
        // The adapter without an ads service still writes its request line.
        ASSERT_TRUE(config_test::serveConfig(engine, dataDir.path() / "config", {}));
        AdsManager::Instance()->InitAfterATTrack();
        log->clear();
        EXPECT_TRUE(game->invokeOperation(button));
        // The button asks for the reload and this frame carries it out: the old GameManager is
        // gone and the marker from the scene template is there.
        step();
        EXPECT_TRUE(
            log->contains("AdsManagerImpl_GoogleAds_Basic.ShowInterstitial ad_unit_name=level"));
        EXPECT_EQ(engine.scenes().activeSceneName(), "MyLevel");
        EXPECT_FALSE(GameManager::instance);
        EXPECT_NE(world().findObject("Marker"), nullptr);
        engine.scenes().setSource(nullptr);
        // Empties the scene so that the second button starts with its own freshly built objects.
        world().destroySceneObjects();
    }
}

using GameSystems = GameTest;

// Starts from the plain fixture without the systems GameFlow adds itself, so the four found here
// come from installGameSystems.
TEST_F(GameSystems, TheAppAddsPhysicsAnimationCamerasAndSound) {
    std::string error;
    ASSERT_TRUE(engine::installGameSystems(engine, true, error)) << error;
    EXPECT_NE(engine.system<engine::PhysicsWorld>(), nullptr);
    EXPECT_NE(engine.system<engine::AnimationSystem>(), nullptr);
    EXPECT_NE(engine.system<engine::CameraSystem>(), nullptr);
    EXPECT_NE(engine.system<engine::AudioSystem>(), nullptr);
}

}  // namespace
