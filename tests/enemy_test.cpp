/*
 * Checks how enemies, chests and enemy groups react to distance, hits, death and being out of
 * sight. The fixture supplies the shared player position, coin count and hit sound. A test spawns
 * figures, sets their public fields, and steps the engine once before it hits them or reads their
 * state. After that it drives them through TakeHit and OnHit, or by moving the player, and reads
 * the outcome from the figure, its bar, its bodies and the manager. Frame times and distances are
 * picked so that each limit is tested on both sides.
 */
#include "level_objects/enemy.h"
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/cameras/camera.h"
#include "engine/physics/physics.h"
#include "engine/ui/slider.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "level_objects/chest.h"
#include "level_objects/enemy_group.h"
#include "player/player.h"
#include "ui/sound_manager.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace {

// A hidden game controller and vehicle (only their positions and coin count matter here), and a
// sound manager with a hit sound.
class EnemyTest : public GameTest {
  protected:
    EnemyTest() {
        manager = hiddenGameManager();

        vehicle = world().createObject("Vehicle");
        // Switched off before Player is added, so the component never sits on an active object.
        vehicle->setActive(false);
        manager->player = vehicle->addComponent<Player>();

        engine::GameObject* soundHolder = world().createObject("SoundManager");
        soundSource = soundHolder->addComponent<engine::AudioSource>();
        auto* sound = soundHolder->addComponent<SoundManager>();
        // EXPECT, not ASSERT, since a fatal assertion returns from its function and cannot be used
        // in a constructor.
        std::string error;
        sound->hitSound = engine::AudioClip::load(
            std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds" / "hit.wav", error);
        EXPECT_TRUE(sound->hitSound) << error;
    }

    // An enemy (or chest) at `position` with an animator knowing every state the enemies play.
    template <typename T = Enemy>
    T* spawn(engine::Vec3 position) {
        // The T component goes on last, when the position, the animator and its states are already
        // in place.
        engine::GameObject* root = world().createObject("Enemy");
        root->transform().setPosition(position);
        auto* animator = root->addComponent<engine::Animator>();
        for (const char* state : {"run", "attack1", "attack2", "attack3", "attack4", "attack5",
                                  "attack6", "Chest_open"})
            animator->states.push_back({state, std::make_shared<engine::AnimationClip>()});
        return root->addComponent<T>();
    }
    // The bar is an object of its own, not a child of the enemy. Hook it up before the first step,
    // as the tests do, since that step already decides whether it shows.
    engine::UiSlider* healthBar(Enemy& enemy) {
        auto* bar = world().createObject("HealthBar")->addComponent<engine::UiSlider>();
        enemy.HealthBar = bar;
        return bar;
    }
    // The template's scale of 2 is deliberate: shown copies must come out at scale 1, so a copy
    // that merely kept the template's scale would fail.
    engine::GameObject* hitEffectTemplate() {
        engine::GameObject* effect = world().createTemplateObject("Hit");
        effect->transform().setLocalScale(engine::Vec3(2.0f));
        return effect;
    }
    // With x and y at 0, z alone is the distance to an enemy at the origin.
    void placePlayer(float z) { vehicle->transform().setPosition({0, 0, z}); }

    GameManager* manager = nullptr;
    engine::GameObject* vehicle = nullptr;
    engine::AudioSource* soundSource = nullptr;
};

TEST_F(EnemyTest, RunsAndAttacksOnlyWhenStrictlyCloserThanItsDistances) {
    Enemy* enemy = spawn({0, 0, 0});
    enemy->runSpeed = 4.0f;  // one unit per quarter-second frame
    auto frame = [&] { engine.step(0.25f); };
    auto* animator = enemy->gameObject().getComponent<engine::Animator>();

    // Exactly 15 is not closer than 15, so the enemy stays idle.
    placePlayer(15.0f);
    frame();
    EXPECT_EQ(enemy->state, Enemy::State::IDLE);

    // The largest float below 15, about a millionth less, is enough to start the run. The first
    // step is taken in the same frame: 4 units/s * 0.25 s = 1 unit, which floats hold exactly.
    placePlayer(std::nextafter(15.0f, 0.0f));
    frame();
    EXPECT_EQ(enemy->state, Enemy::State::RUNNING);
    EXPECT_EQ(animator->currentState(), "run");
    EXPECT_EQ(enemy->transform().position(), engine::Vec3(0, 0, 1));
    EXPECT_LT(glm::distance(enemy->transform().forward(), engine::kForward), 1e-5f);

    // One more unit brings it to exactly attackDistance: it stops there, still running.
    placePlayer(7.0f);
    // The enemy goes from z 1 to z 2, leaving 7 - 2 = 5 units to the player.
    frame();
    EXPECT_EQ(enemy->transform().position(), engine::Vec3(0, 0, 2));
    // Two more frames at one unit each would take it to z 4 if it did not stop.
    frame();
    frame();
    EXPECT_EQ(enemy->state, Enemy::State::RUNNING);
    EXPECT_EQ(enemy->transform().position(), engine::Vec3(0, 0, 2));

    // The gap is now just under 5, so the running enemy turns to attacking.
    placePlayer(std::nextafter(7.0f, 0.0f));
    frame();
    EXPECT_EQ(enemy->state, Enemy::State::ATTACK);
    // rfind with position 0 is a prefix test, so any of the numbered attacks will do.
    EXPECT_EQ(animator->currentState().rfind("attack", 0), 0u) << animator->currentState();

    // An attacking enemy never runs again.
    placePlayer(100.0f);
    // 100 is far beyond the run distance of 15, yet the state and the position must both hold.
    frame();
    frame();
    EXPECT_EQ(enemy->state, Enemy::State::ATTACK);
    EXPECT_EQ(enemy->transform().position(), engine::Vec3(0, 0, 2));
}

// A figure that never runs (a boss: run distance 0) attacks from where it stands once the player
// is within reach, with any of its attack animations.
TEST_F(EnemyTest, AFigureThatNeverRunsAttacksFromWhereItStands) {
    // The figures stand at x 0 to 5.5, so the farthest is sqrt(5.5² + 10²), about 11.4 units away
    // and still within the reach of 14.
    placePlayer(10.0f);
    std::vector<Enemy*> figures;
    // Were the six attacks equally likely, twelve figures would all pick the same one about once
    // in 363 million runs.
    for (int i = 0; i < 12; ++i) {
        Enemy* figure = spawn({0.5f * float(i), 0, 0});
        figure->isBoss = true;
        // No distance is strictly less than 0, so the running state can never begin.
        figure->runDistance = 0.0f;
        figure->attackDistance = 14.0f;
        figures.push_back(figure);
    }
    step();
    std::set<std::string> played;
    for (Enemy* figure : figures) {
        EXPECT_EQ(figure->state, Enemy::State::ATTACK);
        played.insert(figure->gameObject().getComponent<engine::Animator>()->currentState());
    }
    EXPECT_GT(played.size(), 1u) << "every attack played " << *played.begin();
    for (const std::string& state : played)
        EXPECT_EQ(state.rfind("attack", 0), 0u) << state;
}

// The parameter is the figure's isBoss flag.
class EnemyHealth : public EnemyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EnemyHealth, HitsLowerHealthToZeroAndKillOnce) {
    placePlayer(100.0f);
    Enemy* enemy = spawn({0, 0, 0});
    enemy->isBoss = GetParam();
    // Set before the first step so that 4 counts as full health: after a hit of 1 the bar reads 3
    // / 4 = 0.75.
    enemy->health = 4.0f;
    engine::UiSlider* bar = healthBar(*enemy);
    auto* limb =
        world().createObject("Limb", &enemy->transform())->addComponent<engine::Rigidbody>();
    // A kinematic body stands for a limb that physics does not move while the figure lives.
    limb->setKinematic(true);
    // The limb's looks, where the animator left them.
    engine::Transform& looks = world().createObject("Pivot", &limb->transform())->transform();
    // An offset and a turn away from the limb: a hit that does not kill must leave them alone, and
    // death must reset both.
    looks.setLocalPosition({0.0f, 0.3f, 0.1f});
    looks.setLocalEulerAngles({-120.0f, 0.0f, 0.0f});
    step();
    // Only a boss keeps its bar on screen.
    EXPECT_EQ(bar->gameObject().activeSelf(), GetParam());

    // One point leaves 3 of 4, so nothing but the health and the bar may change.
    enemy->TakeHit(1.0f);
    EXPECT_FLOAT_EQ(enemy->health, 3.0f);
    EXPECT_FLOAT_EQ(bar->value, 0.75f);
    EXPECT_EQ(enemy->state, Enemy::State::IDLE);
    EXPECT_TRUE(limb->isKinematic());
    EXPECT_EQ(looks.localPosition(), engine::Vec3(0.0f, 0.3f, 0.1f));

    // Two lethal hits in one frame, a third after the sound throttle has passed.
    enemy->TakeHit(10.0f);
    enemy->TakeHit(10.0f);
    wait(0.2f);
    enemy->TakeHit(10.0f);

    // 3 - 10 would be -7; health stops at 0 and the bar with it.
    EXPECT_EQ(enemy->health, 0.0f);
    EXPECT_EQ(bar->value, 0.0f);
    EXPECT_EQ(enemy->state, Enemy::State::DEAD);
    EXPECT_FALSE(bar->gameObject().activeSelf());
    // The animator goes off as the bodies are freed, so it no longer poses limbs that physics now
    // moves.
    EXPECT_FALSE(enemy->gameObject().getComponent<engine::Animator>()->enabled());
    EXPECT_FALSE(limb->isKinematic());  // the whole ragdoll goes free
    // with its looks back on the bodies
    EXPECT_EQ(looks.localPosition(), engine::Vec3(0.0f));
    // The identity rotation, w first, in place of the -120 degree turn.
    EXPECT_EQ(looks.localRotation(), engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    // One play for four hits. The first three fall in a single frame, and the last, though past
    // the throttle, strikes a figure already dead.
    EXPECT_EQ(soundSource->playsRequested(), 1u);
}

INSTANTIATE_TEST_SUITE_P(OrdinaryAndBoss, EnemyHealth, ::testing::Bool(),
                         [](const auto& instance) { return instance.param ? "Boss" : "Ordinary"; });

// Content refuses a boss health of 0, but a boss given it anyway draws an empty bar, not one
// divided by nothing.
TEST_F(EnemyTest, BossWithoutHealthKeepsItsBarFinite) {
    placePlayer(100.0f);
    Enemy* boss = spawn({0, 0, 0});
    boss->isBoss = true;
    engine::UiSlider* bar = healthBar(*boss);
    step();
    // Full health becomes 0 after the start, so the hit has to show 0 left out of 0. A plain
    // division would give NaN, which equals nothing and would fail the check below.
    boss->UpdateOriginalHealth(0.0f);
    boss->TakeHit(1.0f);
    EXPECT_EQ(bar->value, 0.0f);
    EXPECT_TRUE(std::isfinite(bar->normalizedValue()));
    EXPECT_EQ(boss->state, Enemy::State::DEAD);
}

// Death is decided inside TakeHit, not by watching the health each frame, so even a hit of 0 kills
// once health is 0.
TEST_F(EnemyTest, HealthLoweredDirectlyKillsOnlyAtTheNextHit) {
    placePlayer(100.0f);
    Enemy* enemy = spawn({0, 0, 0});
    step();
    enemy->health = 0.0f;
    wait(0.1f);
    EXPECT_EQ(enemy->state, Enemy::State::IDLE);

    enemy->TakeHit(0.0f);
    EXPECT_EQ(enemy->state, Enemy::State::DEAD);
}

TEST_F(EnemyTest, IsMovingOnlyAboveATenthOfAUnitPerSecond) {
    engine.addSystem(std::make_unique<engine::PhysicsWorld>());
    struct Case {
        bool withHip;
        float speed;
        bool moving;
    };
    // The limit itself, 0.1, does not count as moving. In the last case the body moves at 1 but
    // the enemy's hip is left unset, so it reports false.
    for (const Case c : {Case{true, 0.0f, false}, Case{true, 0.1f, false}, Case{true, 0.11f, true},
                         Case{false, 1.0f, false}}) {
        SCOPED_TRACE(c.speed);
        Enemy* enemy = spawn({0, 0, 0});
        engine::GameObject* hip = world().createObject("Hip", &enemy->transform());
        hip->addComponent<engine::SphereCollider>();
        auto* body = hip->addComponent<engine::Rigidbody>();
        body->setUseGravity(false);
        if (c.withHip) enemy->hip = hip;
        step();
        // Set after the step and read before another, so the simulation cannot alter the speed.
        body->setVelocity({0, c.speed, 0});
        EXPECT_EQ(enemy->isMoving(), c.moving);
    }
}

TEST_F(EnemyTest, EveryHitShowsAnEffectAtTheHipAndPaysFiveCoins) {
    placePlayer(100.0f);
    Enemy* enemy = spawn({0, 0, 0});
    enemy->HitParticlePrefab = hitEffectTemplate();
    engine::GameObject* hip = world().createObject("Hip", &enemy->transform());
    hip->transform().setPosition({0, 1, 0.5f});
    enemy->hip = hip;
    step();

    // Two OnHit calls give 2 * 5 = 10 coins and two effects; the TakeHit between them adds
    // neither.
    enemy->OnHit();
    enemy->TakeHit(5.0f);
    enemy->OnHit();

    EXPECT_EQ(manager->coin, 10);
    const auto effects = shownCopies("Hit");
    ASSERT_EQ(effects.size(), 2u);
    for (engine::GameObject* effect : effects) {
        EXPECT_EQ(effect->transform().position(), engine::Vec3(0, 1, 0.5f));
        EXPECT_EQ(effect->transform().localScale(), engine::Vec3(1.0f));
    }
    // The effects must remove themselves by then, or copies would pile up with every hit.
    wait(3.1f);
    EXPECT_TRUE(shownCopies("Hit").empty());
}

TEST_F(EnemyTest, ChestPulsesWhenHitAndPaysOnlyOnceOpen) {
    placePlayer(100.0f);
    Chest* chest = spawn<Chest>({0, 0, 0});
    // Two hits of 1 are needed: the first only pulses the chest, the second opens it.
    chest->health = 2.0f;
    chest->HitParticlePrefab = hitEffectTemplate();
    chest->transform().setLocalScale(engine::Vec3(2.0f));
    auto* body = chest->gameObject().addComponent<engine::Rigidbody>();
    body->setKinematic(true);
    engine::GameObject* hip = world().createObject("Hip", &chest->transform());
    hip->transform().setPosition({0, 0.5f, 0});
    chest->hip = hip;
    engine::UiSlider* bar = healthBar(*chest);
    step();

    // While the chest is closed, OnHit gives neither coins nor an effect.
    chest->OnHit();
    EXPECT_EQ(manager->coin, 0);
    EXPECT_TRUE(shownCopies("Hit").empty());

    chest->TakeHit(1.0f);
    // The pulse shrinks the chest by a tenth, 2.0 to 1.8. It must still hold after 0.45 s and be
    // over by 0.55 s.
    EXPECT_EQ(chest->transform().localScale(), engine::Vec3(1.8f));
    wait(0.45f);
    EXPECT_EQ(chest->transform().localScale(), engine::Vec3(1.8f));
    wait(0.1f);
    EXPECT_EQ(chest->transform().localScale(), engine::Vec3(2.0f));

    chest->TakeHit(1.0f);
    auto* animator = chest->gameObject().getComponent<engine::Animator>();
    EXPECT_EQ(chest->state, Enemy::State::DEAD);
    EXPECT_EQ(animator->currentState(), "Chest_open");
    // Unlike a killed enemy, an opened chest keeps its animator on, because the opening itself is
    // an animation.
    EXPECT_TRUE(animator->enabled());
    EXPECT_FALSE(body->isKinematic());
    EXPECT_FALSE(bar->gameObject().activeSelf());
    EXPECT_EQ(soundSource->playsRequested(), 0u);

    chest->OnHit();
    EXPECT_EQ(manager->coin, 5);
    const auto effects = shownCopies("Hit");
    ASSERT_EQ(effects.size(), 1u);
    // Measured from where the hip is now, since scaling the chest also moves its child.
    EXPECT_EQ(effects[0]->transform().position(), hip->transform().position() + 2.0f * engine::kUp);
    EXPECT_EQ(effects[0]->transform().localScale(), engine::Vec3(1.0f));
}

// A fallen figure out of the camera's sight would go on simulating for the rest of the level; an
// ordinary one is taken away once unseen for a second, whatever keeps the others.
TEST_F(EnemyTest, FallenFiguresAreTakenAwayOnceOutOfSight) {
    // The figures stand at z 12, some 88 units from the player, so none runs or attacks.
    placePlayer(100.0f);
    engine::GameObject* eye = world().createObject("Camera");
    eye->setTag("MainCamera");
    eye->addComponent<engine::Camera>();

    enum class Fate { Stands, HipBlownFree, Killed };
    struct Case {
        const char* name;
        bool boss;
        bool chest;
        Fate fate;
        bool takenAway;
    };
    const Case cases[] = {
        {"killed", false, false, Fate::Killed, true},
        {"hip blown free", false, false, Fate::HipBlownFree, true},
        {"standing", false, false, Fate::Stands, false},
        {"boss limb blown free", true, false, Fate::HipBlownFree, false},
        {"killed boss", true, false, Fate::Killed, false},
        {"opened chest", false, true, Fate::Killed, false},
    };
    // A Ref turns false once its object is gone, which is how removal is detected below; a raw
    // pointer would dangle.
    std::vector<engine::Ref<engine::GameObject>> figures;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Six figures side by side, from x -2.5 to 2.5.
        Enemy* enemy =
            c.chest ? spawn<Chest>({float(i) - 2.5f, 0, 12}) : spawn({float(i) - 2.5f, 0, 12});
        enemy->isBoss = c.boss;
        engine::GameObject* hip = world().createObject("Hip", &enemy->transform());
        auto* body = hip->addComponent<engine::Rigidbody>();
        body->setKinematic(true);
        enemy->hip = hip;
        figures.emplace_back(&enemy->gameObject());
    }
    step();
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* enemy = figures[i]->getComponent<Enemy>();
        if (cases[i].fate == Fate::Killed) enemy->TakeHit(10.0f);
        // The hip is freed without any hit, so the figure falls while its health is untouched.
        if (cases[i].fate == Fate::HipBlownFree)
            enemy->hip->getComponent<engine::Rigidbody>()->setKinematic(false);
    }
    // In sight, every figure stays.
    wait(2.0f);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(figures[i]) << cases[i].name;

    // The camera turns away: not at once, but a second later.
    eye->transform().setEulerAngles({0, 180, 0});
    // 0.8 s unseen is too short for removal; the next wait brings it to 1.2 s, past the one-second
    // limit.
    wait(0.8f);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(figures[i]) << cases[i].name;
    wait(0.4f);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(!figures[i], cases[i].takenAway) << cases[i].name;
}

TEST_F(EnemyTest, GroupShowsTheFirstCountChildren) {
    struct Case {
        int32_t count;
        int shown;
    };
    // The count is held to the three children there are: -1 shows none and 5 shows all three.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
        SCOPED_TRACE(c.count);
        // Each case gets its own parent and children, so what an earlier group showed or hid does
        // not carry over.
        engine::GameObject* parent = world().createObject("Enemies");
        std::vector<engine::GameObject*> children;
        for (int i = 0; i < 3; ++i)
            children.push_back(world().createObject("Enemy", &parent->transform()));
        children[0]->setActive(false);  // hidden in the template: shown when counted in
        auto* group = world().createObject("Group")->addComponent<EnemyGroup>();
        group->enemyParent = parent;
        group->count = c.count;
        step();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(children[i]->activeSelf(), i < c.shown) << i;
    }
}

}  // namespace
