/*
 * Builds a small world of ground, vehicle, pooled effects and a bomb template, then checks what a
 * bomb does when it touches something, explodes, falls or is thrown. The fixture wires the
 * manager, player and templates before the test body runs; a test adds enemies or probes, calls
 * the bomb's methods or lets physics deliver the contact, and steps the engine before reading
 * movement. Coins are counted on the manager, and the bomb count and explosion pool live on the
 * player, so most outcomes are read there. Two tables of cases cover the contact rules and the
 * choice of a throw's target.
 */
#include "bombs/bomb.h"
#include "bombs/bomb_target.h"
#include "bombs/magnet.h"
#include "bombs/object_pool.h"
#include "common/bomb_skin.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "game/data_manager.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "level_objects/coin.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "ui/sound_manager.h"

#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <filesystem>

namespace {

// Parts and probes go on this layer so that blasts and throws can find them.
constexpr int kBombTargetLayer = 6;
constexpr float kBlastRadius = 3.0f;
// Heavy, because the blast force runs into the millions: divided by this mass, it leaves an
// acceleration of a few hundred units per second squared.
constexpr float kProbeMass = 10000.0f;

std::shared_ptr<engine::AudioClip> explosionClip() {
    std::string error;
    // The checks here are EXPECT rather than ASSERT, since ASSERT can only be used in a function
    // that returns void. A failed load is reported with its error text and the null clip is still
    // returned.
    auto clip = engine::AudioClip::load(
        std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds" / "explosion.wav", error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// Ground (top at y = 0) over a deep floor 60 units down, a sound manager, a bomb template with
// skins 1 to 3 (blast radius 3) and the vehicle at the origin with its pools. The game controller
// sits on a hidden object: none of its own lifecycle runs, but it is the instance the game finds.
class BombTest : public GameTest {
  protected:
    BombTest() {
        engine.addSystem(std::make_unique<engine::PhysicsWorld>());

        manager = hiddenGameManager();

        box("Ground", {0, -0.5f, 0}, {100, 1, 100})->setTag("Ground");
        // With a floor that exists but lies too deep, the hole cases depend on how far down the
        // bomb looks, not on there being nothing below it.
        box("DeepFloor", {0, -60.5f, 0}, {1000, 1, 1000});

        engine::GameObject* soundHolder = world().createObject("SoundManager");
        soundSource = soundHolder->addComponent<engine::AudioSource>();
        soundHolder->addComponent<SoundManager>();

        explosionTemplate = world().createTemplateObject("Explosion");
        bombTemplate = world().createTemplateObject("Bomb");
        auto* record = bombTemplate->addComponent<Bomb>();
        // Set on the template so that copies made from it start with this radius, which the
        // expected push speeds are computed from.
        record->radius = kBlastRadius;
        bombTemplate->addComponent<Magnet>();
        bombTemplate->addComponent<engine::SphereCollider>()->setRadius(0.3f);
        bombTemplate->addComponent<engine::Rigidbody>();
        const auto sound = explosionClip();
        for (int32_t id = 1; id <= 3; ++id) {
            // Each skin is a child of the bomb template, so a copied bomb brings its own three
            // skins along.
            engine::GameObject* look = world().createTemplateObject("Skin" + std::to_string(id),
                                                                    &bombTemplate->transform());
            auto* skin = look->addComponent<BombSkin>();
            skin->bombSkinId = id;
            // The skins share one effect and one clip, so a test can look for "Explosion" copies
            // whichever skin is selected.
            skin->exploseEffectPrefab = explosionTemplate;
            skin->bombSound = sound;
            record->bombSkinList.emplace_back(skin);
        }

        vehicle = world().createObject("Vehicle");
        // Kept inactive while it is being wired, so that the player finds its bomb prefab and the
        // manager's link to it in place once it is activated.
        vehicle->setActive(false);
        vehicle->setTag("Player");
        player = vehicle->addComponent<Player>();
        player->bombPrefab = bombTemplate;
        manager->player = player;
        vehicle->setActive(true);
        step();
    }

    // The position is the centre of the box: a box of height 1 at y = 0.5 stands on the ground.
    engine::GameObject* box(const std::string& name, engine::Vec3 position, engine::Vec3 size) {
        engine::GameObject* object = world().createObject(name);
        object->transform().setPosition(position);
        object->addComponent<engine::BoxCollider>()->setSize(size);
        return object;
    }
    // A bomb copy held still in the air, set up by its first frame.
    Bomb* looseBomb(engine::Vec3 position) {
        // Copied straight from the template, not through the player, so tests that check the cost
        // of a hit set the player's count themselves first.
        engine::GameObject* copy = world().instantiate(*bombTemplate);
        copy->transform().setPosition(position);
        // Must come before the step, or gravity would already move the bomb and the exact start
        // positions compared later would not hold.
        copy->getComponent<engine::Rigidbody>()->setKinematic(true);
        step();
        return copy->getComponent<Bomb>();
    }
    // A heavy free body on the bomb-target layer.
    engine::Rigidbody* probeAt(engine::Vec3 position) {
        engine::GameObject* probe = world().createObject("Probe");
        probe->setLayer(kBombTargetLayer);
        probe->transform().setPosition(position);
        probe->addComponent<engine::SphereCollider>()->setRadius(0.2f);
        auto* body = probe->addComponent<engine::Rigidbody>();
        body->setMass(kProbeMass);
        // Without gravity, the blast is the only source of velocity, which lets a test expect
        // exactly zero when nothing explodes.
        body->setUseGravity(false);
        return body;
    }
    // An untagged part on the bomb-target layer under a new enemy.
    engine::GameObject* enemyPart(const std::string& name, Enemy*& enemy, engine::Vec3 position,
                                  float health) {
        // The enemy component sits on the root and the collider on a child at the same position.
        // The enemy comes back through the reference parameter, the part as the return value.
        engine::GameObject* root = world().createObject(name);
        root->transform().setPosition(position);
        enemy = root->addComponent<Enemy>();
        enemy->health = health;
        engine::GameObject* part = world().createObject(name + "Part", &root->transform());
        part->setLayer(kBombTargetLayer);
        part->addComponent<engine::SphereCollider>()->setRadius(0.2f);
        return part;
    }
    // Delivers a contact by hand, without physics. Only otherObject is filled in, so the two
    // objects may be far apart and the result depends on tags, health and the ground below the
    // bomb.
    void touch(Bomb& bomb, engine::GameObject& other) {
        engine::Contact contact;
        contact.otherObject = &other;
        bomb.onContactBegin(contact);
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }

    // Borrowed pointers: the fixture never deletes what they point to.
    GameManager* manager = nullptr;
    engine::AudioSource* soundSource = nullptr;
    engine::GameObject* explosionTemplate = nullptr;
    engine::GameObject* bombTemplate = nullptr;
    engine::GameObject* vehicle = nullptr;
    Player* player = nullptr;
};

// One row of the contact table: the first six fields set up the scene, the last four are expected
// results. In the first row a tagged enemy at health 2 ends at 1, the bomb explodes with an upward
// modifier of 3, and one of three bombs is lost.
struct ContactCase {
    const char* name;
    const char* tag;  // of the touched part
    bool hasEnemy;
    bool isBoss;
    float health;
    bool overHole;  // no ground within 50 units below the bomb
    // Read only when hasEnemy is true.
    float healthAfter;
    bool explodes;
    // Used only when explodes is true; the other rows hold 0 as a filler, while in the boss rows 0
    // is a real expectation.
    float upwardModifier;
    int32_t bombsLost;
};
// Names the case in test listings, so CTest names stay the same from build to build.
void PrintTo(const ContactCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the parameter to the fixture, so each row runs in a freshly built world.
class BombContact : public BombTest, public ::testing::WithParamInterface<ContactCase> {};

// Health, count, effect and sound are read straight after the touch, with no step between. The
// push needs physics to run, so it is read three steps later.
TEST_P(BombContact, DamagesExplodesAndCostsABomb) {
    const ContactCase& c = GetParam();
    player->UpdateBombValue(3);
    // The ground ends at x = 50, but the deep floor reaches x = 500. At x = 200 the nearest
    // surface below a bomb at y = 2 is at y = -60, 62 units down and so beyond the 50-unit reach.
    const float x = c.overHole ? 200.0f : 20.0f;
    Bomb* bomb = looseBomb({x, 2, 0});
    // Off the ray's line, within the blast radius of the ground point below the bomb.
    engine::Rigidbody* probe = probeAt({x, 0.5f, 0.5f});
    Enemy* enemy = nullptr;
    engine::GameObject* part = nullptr;
    if (c.hasEnemy) {
        // Ten units ahead of the bomb, well outside the blast radius of 3, so a change in health
        // can only come from the touch.
        part = enemyPart("Enemy", enemy, {x, 0, 10}, c.health);
        enemy->isBoss = c.isBoss;
    } else {
        part = world().createObject("Part");
        part->transform().setPosition({x, 0, 10});
    }
    // The tag goes on the touched part while health and isBoss belong to its root, so the bomb has
    // to look up the hierarchy to find the enemy.
    part->setTag(c.tag);
    step();

    touch(*bomb, *part);

    if (enemy) {
        EXPECT_FLOAT_EQ(enemy->health, c.healthAfter);
    }
    EXPECT_EQ(player->bombValue, 3 - c.bombsLost);
    const auto effects = shownCopies("Explosion");
    // ASSERT, because effects[0] is read further down and must exist.
    ASSERT_EQ(effects.size(), c.explodes ? 1u : 0u);
    EXPECT_EQ(soundSource->playsRequested(), c.explodes ? 1u : 0u);

    steps(3);
    if (!c.explodes) {
        // An exact comparison works here: a probe without gravity that nothing pushed has never
        // left zero.
        EXPECT_EQ(probe->velocity(), engine::Vec3(0.0f));
        return;
    }
    const engine::Vec3 hitPoint{x, 0, 0};
    // The effect belongs at the ground point, not at the bomb 2 units above it, and faces along
    // the ground's upward normal.
    EXPECT_LT(glm::distance(effects[0]->transform().position(), hitPoint), 1e-4f);
    EXPECT_LT(glm::distance(effects[0]->transform().forward(), engine::kUp), 1e-4f);
    // Pushed from 1.5 units behind the ground point, lowered by the upward modifier, with
    // power × 300 falling off linearly over the radius, for one physics step.
    const engine::Vec3 centre = hitPoint - 1.5f * engine::kForward;
    // Repeats the probe's starting position, because by now the probe itself has moved.
    const engine::Vec3 probePos{x, 0.5f, 0.5f};
    // The upward modifier bends only the direction. With 3, the push runs from (x, -3, -1.5) to
    // (x, 0.5, 0.5), about (0, 0.87, 0.50) once normalised; with 0 it is about (0, 0.24, 0.97),
    // nearly level.
    const engine::Vec3 expectedDirection =
        glm::normalize(probePos - (centre - c.upwardModifier * engine::kUp));
    // The falloff uses the centre before it is lowered. The probe is about 2.06 units from it, so
    // 1 - 2.06 / 3 leaves 0.313 of the force: 10,500,000 × 0.313 / 10,000 is about 328 units per
    // second squared, applied for one fixed step.
    const float expectedSpeed = 35000.0f * 300.0f *
                                (1.0f - glm::distance(probePos, centre) / kBlastRadius) /
                                kProbeMass * engine::Time::kFixedDeltaTime;
    const engine::Vec3 velocity = probe->velocity();
    EXPECT_LT(glm::distance(glm::normalize(velocity), expectedDirection), 0.01f);
    EXPECT_NEAR(glm::length(velocity), expectedSpeed, expectedSpeed * 0.01f);
}

// Read together, the rows give the rules. A tagged enemy costs a bomb even when dead, but an
// ordinary one must be alive for an explosion, while a boss sets one off even at 0. An untagged
// part counts only if it belongs to a boss. With no ground in reach, damage and cost remain and
// only the blast is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, BombContact,
    ::testing::Values(
        ContactCase{"LivingOrdinaryEnemy", "Enemy", true, false, 2, false, 1, true, 3, 1},
        ContactCase{"DeadOrdinaryEnemy", "Enemy", true, false, 0, false, 0, false, 0, 1},
        ContactCase{"BossAtZeroHealth", "Enemy", true, true, 0, false, 0, true, 0, 1},
        ContactCase{"UntaggedBossPart", "Untagged", true, true, 5, false, 4, true, 0, 1},
        ContactCase{"UntaggedOrdinaryPart", "Untagged", true, false, 2, false, 2, false, 0, 0},
        ContactCase{"Obstacle", "Obstacle", false, false, 0, false, 0, true, 3, 1},
        ContactCase{"ObstacleOverAHole", "Obstacle", false, false, 0, true, 0, false, 0, 1},
        ContactCase{"EnemyOverAHole", "Enemy", true, false, 2, true, 1, false, 0, 1}),
    ::testing::PrintToStringParamName());

// In the table, a boss at 0 stays at 0 whether or not the hit is handled. The state tells the two
// apart, since it turns to DEAD only if the hit was processed.
TEST_F(BombTest, BossAtZeroHealthStillTakesTheHitAndDies) {
    Enemy* boss = nullptr;
    engine::GameObject* part = enemyPart("Boss", boss, {20, 0, 10}, 0);
    boss->isBoss = true;
    step();
    touch(*looseBomb({20, 2, 0}), *part);
    EXPECT_EQ(boss->state, Enemy::State::DEAD);
}

TEST_F(BombTest, ExplosionNotifiesTheBodiesItReachesBeforePushingThem) {
    engine::GameObject* hitTemplate = world().createTemplateObject("Hit");
    // Given a scale of 2 so that the expected scale of 1 on the shown copies proves that it is set
    // when the effect appears, not merely inherited.
    hitTemplate->transform().setLocalScale(engine::Vec3(2.0f));
    engine::GameObject* root = world().createObject("Ragdoll");
    root->transform().setPosition({20, 0, 0});
    auto* enemy = root->addComponent<Enemy>();
    enemy->HitParticlePrefab = hitTemplate;
    engine::GameObject* hip = world().createObject("Hip", &root->transform());
    // Placed away from the limbs, so that the position check can tell an effect at the hip from
    // one at the limb that was hit.
    hip->transform().setPosition({20, 1.5f, 3});
    enemy->hip = hip;
    // Makes one limb with a collider and a BombTarget; withBody adds a kinematic body and release
    // decides whether the notice sets that body free.
    auto limb = [&](const std::string& name, engine::Transform* parent, engine::Vec3 position,
                    bool withBody, bool release) {
        engine::GameObject* object = world().createObject(name, parent);
        object->setLayer(kBombTargetLayer);
        object->transform().setPosition(position);
        object->addComponent<engine::SphereCollider>()->setRadius(0.2f);
        if (withBody) {
            auto* body = object->addComponent<engine::Rigidbody>();
            body->setKinematic(true);
            body->setMass(kProbeMass);
        }
        object->addComponent<BombTarget>()->disableKineticAfterBomb = release;
        return object;
    };
    engine::GameObject* leftArm = limb("LeftArm", &root->transform(), {20, 0.5f, 0.5f}, true, true);
    engine::GameObject* rightArm =
        limb("RightArm", &root->transform(), {20, 0.5f, -0.5f}, true, false);
    // A collider of the right arm's body on an object of its own: not a body of the blast.
    limb("RightHand", &rightArm->transform(), {20, 0.5f, -1.0f}, false, false);
    // Five units ahead of the bomb and outside the radius of 3: though it would release its body,
    // it must get no notice.
    engine::GameObject* foot = limb("Foot", &root->transform(), {20, 0.5f, 5}, true, true);
    Bomb* bomb = looseBomb({20, 2, 0});

    // Called directly, so no contact damage or bomb cost is mixed in. Coins, effects and released
    // bodies are read before any step, which shows that the notices go out within the call.
    bomb->Explode(false);

    // One OnHit per reached target with a body: two effects at the hip and 5 coins each.
    EXPECT_EQ(manager->coin, 10);
    const auto effects = shownCopies("Hit");
    // A third effect would mean that the hand or the foot had been notified as well.
    ASSERT_EQ(effects.size(), 2u);
    for (engine::GameObject* effect : effects) {
        EXPECT_EQ(effect->transform().position(), hip->transform().position());
        EXPECT_EQ(effect->transform().localScale(), engine::Vec3(1.0f));
    }
    auto* released = leftArm->getComponent<engine::Rigidbody>();
    // Physics ignores forces on a kinematic body, so the release has to come before the push or
    // this limb would not be thrown.
    EXPECT_FALSE(released->isKinematic());
    EXPECT_TRUE(rightArm->getComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_TRUE(foot->getComponent<engine::Rigidbody>()->isKinematic());

    steps(2);
    // The limb released by the notice is thrown by the same blast, up and forwards.
    EXPECT_GT(released->velocity().y, 1.0f);
    EXPECT_GT(released->velocity().z, 0.0f);
    // This arm was notified but not released, so the same blast leaves it exactly still.
    EXPECT_EQ(rightArm->getComponent<engine::Rigidbody>()->velocity(), engine::Vec3(0.0f));

    // Three seconds at 60 frames a second, by which time the hit effects must have gone.
    for (int i = 0; i < 3 * 60; ++i)
        step();
    EXPECT_TRUE(shownCopies("Hit").empty());
}

// The pooled effect is given back after 2 seconds even though the drop hides the bomb that
// exploded at once (it was the last displayed one).
TEST_F(BombTest, ExplosionEffectGoesBackToItsPoolWhenTheBombIsHiddenAtOnce) {
    // Here the bomb comes from the player's own displayed list, so the hit goes through the drop
    // that hides it.
    player->UpdateBomb(1);
    step();
    engine::GameObject* bombObject = player->bombs().at(0).get();
    engine::GameObject* obstacle = world().createObject("Rock");
    obstacle->setTag("Obstacle");

    touch(*bombObject->getComponent<Bomb>(), *obstacle);

    EXPECT_FALSE(bombObject->activeInHierarchy());
    EXPECT_EQ(player->bombValue, 0);
    const auto effects = shownCopies("Explosion");
    ASSERT_EQ(effects.size(), 1u);
    engine::GameObject* effect = effects[0];

    // The effect must still show after 114 frames and be gone after 121, about 2.02 s, which pins
    // the return to a narrow window around 2 seconds.
    for (int i = 0; i < 114; ++i)
        step();  // 1.9 s
    EXPECT_TRUE(effect->activeInHierarchy());
    for (int i = 0; i < 7; ++i)
        step();
    EXPECT_FALSE(effect->activeInHierarchy());
    // Getting the same object back shows that it was returned to the pool, not merely hidden.
    EXPECT_EQ(player->explosionPrefabPool->GetIntanceWithoutAllocate(), effect);
}

TEST_F(BombTest, WithoutAPlayerTheEffectRunsItsOwnReturn) {
    std::shared_ptr<ObjectPool> pool = player->explosionPrefabPool;
    // With no player to run the wait, it cannot run on the bomb either, which is deactivated right
    // after the call.
    manager->player = nullptr;
    Bomb* bomb = looseBomb({20, 2, 0});
    engine::GameObject* effect = pool->GetInstance();

    bomb->ReturnInstanceDelay(pool, effect, 2.0f);
    bomb->gameObject().setActive(false);

    // 121 frames are about 2.02 s, just past the delay of 2 s.
    for (int i = 0; i < 121; ++i)
        step();
    EXPECT_FALSE(effect->activeInHierarchy());
    EXPECT_EQ(pool->GetIntanceWithoutAllocate(), effect);
}

TEST_F(BombTest, FallingBombCollectsACoinAndExplodesOnAnObstacle) {
    player->UpdateBombValue(3);
    engine::GameObject* coinObject = box("Coin", {20, 3, 20}, {1, 1, 1});
    coinObject->setTag("Coin");
    // As a trigger, the coin reports the contact without stopping the bomb, which falls on to the
    // rock below.
    coinObject->getComponent<engine::BoxCollider>()->setTrigger(true);
    coinObject->addComponent<Coin>();
    box("Rock", {20, 0.5f, 20}, {1, 1, 1})->setTag("Obstacle");
    Bomb* bomb = looseBomb({20, 5, 20});
    // With the magnet's pull off, gravity alone moves the bomb, and it drops straight through the
    // coin.
    bomb->gameObject().getComponent<Magnet>()->isEnabled = false;
    bomb->gameObject().getComponent<engine::Rigidbody>()->setKinematic(false);

    steps(120);

    EXPECT_EQ(manager->coin, 10);
    EXPECT_EQ(player->bombValue, 2);
    const auto effects = shownCopies("Explosion");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_NEAR(effects[0]->transform().position().y, 1.0f, 1e-3f);  // on top of the rock
}

// One row of the target table: the health of two parts near the zone's centre, whether the boss is
// in the list, whether the parts are within reach, and where the bomb should end up.
struct TargetCase {
    const char* name;
    float nearHealth;
    float farHealth;
    bool bossListed;
    bool partsInRadius;
    const char* expected;  // "near", "far", "bossHip" or "" for no throw
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class BombThrowTarget : public BombTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(BombThrowTarget, FliesToTheWeakestLivingPart) {
    const TargetCase& c = GetParam();
    engine::GameObject* center = world().createObject("BossZone");
    center->transform().setPosition({0, 1, 60});
    // An offset of 10 puts the parts at x = 11 and 12, outside the search radius of 3 around the
    // centre; without it they are 1 and 2 units away.
    const float offset = c.partsInRadius ? 0.0f : 10.0f;
    Enemy* nearEnemy = nullptr;
    Enemy* farEnemy = nullptr;
    engine::GameObject* nearPart = enemyPart("Near", nearEnemy, {1 + offset, 1, 60}, c.nearHealth);
    engine::GameObject* farPart = enemyPart("Far", farEnemy, {2 + offset, 1, 60}, c.farHealth);
    engine::GameObject* bossRoot = world().createObject("Boss");
    // The boss stands 20 units beyond the centre and its hip is not on the bomb-target layer, so
    // the hip can only be chosen as the fallback.
    bossRoot->transform().setPosition({0, 0, 80});
    Enemy* boss = bossRoot->addComponent<Enemy>();
    boss->isBoss = true;
    boss->health = 10;
    engine::GameObject* bossHip = world().createObject("BossHip", &boss->transform());
    bossHip->transform().setPosition({0, 1, 80});
    boss->hip = bossHip;
    std::vector<engine::Ref<Enemy>> enemies{nearEnemy, farEnemy};
    if (c.bossListed) enemies.emplace_back(boss);
    const engine::Vec3 start{0, 1, 50};
    Bomb* bomb = looseBomb(start);
    auto* body = bomb->gameObject().getComponent<engine::Rigidbody>();

    bomb->ThrowToBombTarget(enemies, *center, 3.0f);
    // The body stays kinematic in flight, so this loop ends on arrival. The farthest target is 30
    // units away, about 0.6 s at roughly 50 units per second. In a row with no throw all 120
    // frames pass, giving a wrong throw time to show.
    for (int i = 0; i < 120 && body->isKinematic(); ++i)
        step();

    const std::string expected = c.expected;
    if (expected.empty()) {
        EXPECT_EQ(bomb->transform().position(), start);
        EXPECT_TRUE(bomb->gameObject().getComponent<Magnet>()->isEnabled);
        return;
    }
    engine::GameObject* target = expected == "near"  ? nearPart
                                 : expected == "far" ? farPart
                                                     : bossHip;
    EXPECT_FALSE(body->isKinematic());
    EXPECT_LE(glm::distance(bomb->transform().position(), target->transform().position()), 0.1f);
}

// The last two rows bound the fallback: dead parts lead to the boss's hip only if a boss is
// listed, and when nothing at all is in the radius even a listed boss is not tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, BombThrowTarget,
    ::testing::Values(TargetCase{"LowestHealthWins", 3, 1, true, true, "far"},
                      TargetCase{"TiesKeepTheFirstFound", 2, 2, true, true, "near"},
                      TargetCase{"DeadPartsFallBackToTheBossHip", 0, 0, true, true, "bossHip"},
                      TargetCase{"DeadPartsAndNoBoss", 0, 0, false, true, ""},
                      TargetCase{"NothingInRadiusTriesNoBoss", 1, 1, true, false, ""}),
    ::testing::PrintToStringParamName());

TEST_F(BombTest, ThrowFliesStraightAtItsSpeedAndHandsOverToPhysicsOnArrival) {
    engine::GameObject* center = world().createObject("BossZone");
    center->transform().setPosition({0, 1, 60});
    Enemy* enemy = nullptr;
    engine::GameObject* part = enemyPart("Target", enemy, {0, 1, 60}, 1);
    Bomb* bomb = looseBomb({0, 1, 50});
    auto* body = bomb->gameObject().getComponent<engine::Rigidbody>();
    // Gravity off and all axes frozen are the opposite of what the throw should leave behind, so
    // the checks after it prove that it resets both.
    body->setUseGravity(false);
    body->setConstraints(engine::RigidbodyConstraints::FreezeAll);
    const float stepLength = bomb->throwSpeed * engine.time().deltaTime;

    bomb->ThrowToBombTarget({enemy}, *center, 3.0f);

    EXPECT_TRUE(body->isKinematic());
    EXPECT_TRUE(body->useGravity());
    EXPECT_EQ(body->constraints(), engine::RigidbodyConstraints::None);
    EXPECT_FALSE(bomb->gameObject().getComponent<Magnet>()->isEnabled);
    // The first step is taken at once, then one per frame.
    float z = bomb->transform().position().z;
    EXPECT_NEAR(z, 50 + stepLength, 1e-4f);
    // Ten units at 47 to 53 units per second take about 13 frames. The limit of 30 turns a bomb
    // that never arrives into a failure instead of an endless loop.
    for (int frame = 0; body->isKinematic(); ++frame) {
        ASSERT_LT(frame, 30);
        step();
        const engine::Vec3 now = bomb->transform().position();
        EXPECT_EQ(now.x, 0.0f);
        EXPECT_EQ(now.y, 1.0f);
        // Steps of throwSpeed × frame time, never past the target, none once within 0.1.
        const float expectedZ = 60.0f - z > 0.1f ? std::min(z + stepLength, 60.0f) : z;
        EXPECT_NEAR(now.z, expectedZ, 1e-4f);
        z = now.z;
    }
    EXPECT_LE(glm::distance(bomb->transform().position(), part->transform().position()), 0.1f);
}

TEST_F(BombTest, AThrownBombFollowsItsTargetWhereverItMoves) {
    engine::GameObject* center = world().createObject("BossZone");
    center->transform().setPosition({0, 1, 60});
    Enemy* enemy = nullptr;
    engine::GameObject* part = enemyPart("Target", enemy, {0, 1, 60}, 1);
    Bomb* bomb = looseBomb({0, 1, 50});
    auto* body = bomb->gameObject().getComponent<engine::Rigidbody>();
    body->setUseGravity(false);

    bomb->ThrowToBombTarget({enemy}, *center, 3.0f);
    // Moved after the throw has begun. A bomb that had stored its target's first position would
    // end about 4.5 units away from here.
    part->transform().setPosition({4, 1, 58});
    for (int frame = 0; body->isKinematic(); ++frame) {
        ASSERT_LT(frame, 30);
        step();
    }
    EXPECT_LE(glm::distance(bomb->transform().position(), engine::Vec3(4, 1, 58)), 0.1f);
}

TEST_F(BombTest, ThrowAtATargetWithinATenthReleasesTheBodyAtOnce) {
    engine::GameObject* center = world().createObject("BossZone");
    center->transform().setPosition({0, 1, 60});
    Enemy* enemy = nullptr;
    enemyPart("Target", enemy, {0, 1, 60}, 1);
    // Exactly the arrival distance of 0.1 from the part, so the throw has no step left to take.
    const engine::Vec3 start{0.1f, 1, 60};
    Bomb* bomb = looseBomb(start);

    bomb->ThrowToBombTarget({enemy}, *center, 3.0f);

    // No step lies between the throw and this check, so the release must happen inside the call.
    EXPECT_FALSE(bomb->gameObject().getComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_EQ(bomb->transform().position(), start);
}

// Thrown bombs meet what they are thrown at: a thin limb of the boss (posed, so kinematic, as
// limbs are until released) reports the hit; a bomb released high above a thin plank falls fast
// enough to cross it within one physics step, and lands on it all the same.
TEST_F(BombTest, ThrownBombDoesNotPassThroughABossLimbOrTheGround) {
    engine::GameObject* center = world().createObject("BossZone");
    center->transform().setPosition({0, 1, 60});
    engine::GameObject* bossRoot = world().createObject("Boss");
    bossRoot->transform().setPosition({0, 0, 60});
    Enemy* boss = bossRoot->addComponent<Enemy>();
    boss->isBoss = true;
    boss->health = 10;
    engine::GameObject* forearm = world().createObject("Forearm", &bossRoot->transform());
    forearm->setLayer(kBombTargetLayer);
    forearm->transform().setPosition({0, 1, 60});
    auto* capsule = forearm->addComponent<engine::CapsuleCollider>();
    capsule->setRadius(0.06f);
    capsule->setHeight(0.6f);
    forearm->addComponent<engine::Rigidbody>()->setKinematic(true);
    player->UpdateBombValue(3);
    Bomb* thrown = looseBomb({0, 1, 40});
    thrown->ThrowToBombTarget({boss}, *center, 3.0f);
    steps(60);
    // Exactly one hit's worth of damage: a contact reported twice would take off more.
    EXPECT_FLOAT_EQ(boss->health, 10 - thrown->damage);
    EXPECT_EQ(player->bombValue, 2);  // the hit cost a bomb

    // A living ordinary enemy's untagged part takes no hit; the bomb falls from it.
    engine::GameObject* plank = box("Plank", {0, 30, 90}, {4, 0.02f, 4});
    plank->setTag("Ground");
    engine::GameObject* highZone = world().createObject("HighZone");
    highZone->transform().setPosition({0, 150, 90});
    Enemy* enemy = nullptr;
    enemyPart("High", enemy, {0, 150, 90}, 1);
    Bomb* falling = looseBomb({0, 150, 80});
    auto* body = falling->gameObject().getComponent<engine::Rigidbody>();
    falling->ThrowToBombTarget({enemy}, *highZone, 3.0f);
    // In flight the bomb is moved by the throw, not by gravity; the long fall starts only once the
    // body is released.
    for (int i = 0; i < 120 && body->isKinematic(); ++i)
        step();
    ASSERT_FALSE(body->isKinematic());
    float fastest = 0.0f;
    for (int i = 0; i < 300; ++i) {
        step();
        fastest = std::max(fastest, glm::length(body->velocity()));
    }
    // Faster than the plank and the bomb's width in one step: without a sweep it would pass.
    EXPECT_GT(fastest * engine::Time::kFixedDeltaTime, 0.02f + 2 * 0.3f);
    // The plank's top is at 30 + 0.01 and the bomb's radius is 0.3, so a bomb at rest has its
    // centre at 30.31.
    EXPECT_NEAR(falling->transform().position().y, 30.01f + 0.3f, 0.05f);
}

TEST_F(BombTest, CopiesShowTheSelectedSkinAndKeepTheirOwnThrowSpeed) {
    // Chosen before the copies are made, as they pick their skin while being set up.
    DataManager::SetSelectedBomb(2);
    // Starts empty, so both copies are created on request.
    ObjectPool pool(*bombTemplate, 0);
    engine::GameObject* a = pool.GetInstance();
    engine::GameObject* b = pool.GetInstance();
    step();

    for (engine::GameObject* copy : {a, b}) {
        const Bomb* bomb = copy->getComponent<Bomb>();
        ASSERT_TRUE(bomb->activeBombSkin);
        EXPECT_EQ(bomb->activeBombSkin->bombSkinId, 2);
        for (const auto& skin : bomb->bombSkinList)
            EXPECT_EQ(skin->gameObject().activeSelf(), skin->bombSkinId == 2);
        // The speed varies from copy to copy within 50 ± 3, and the copies must not end up sharing
        // one value.
        EXPECT_GE(bomb->throwSpeed, 47.0f);
        EXPECT_LE(bomb->throwSpeed, 53.0f);
    }
    const float speedA = a->getComponent<Bomb>()->throwSpeed;
    EXPECT_NE(speedA, b->getComponent<Bomb>()->throwSpeed);

    pool.ReturnInstance(*a);
    step();
    // The pool hands back the returned copy instead of making another, which the last check relies
    // on.
    ASSERT_EQ(pool.GetInstance(), a);
    step();
    // Reuse must not draw a new speed: it is settled once in a copy's life, not each time it is
    // shown.
    EXPECT_EQ(a->getComponent<Bomb>()->throwSpeed, speedA);
}

}  // namespace
