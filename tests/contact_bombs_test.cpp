#include "bombs/balloon_bomb_drop_handler.h"
#include "bombs/bomb.h"
#include "bombs/hit_ground_effect.h"
#include "bombs/presist_bomb.h"
#include "common/bomb_skin.h"
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "game_test_fixture.h"
#include "level_objects/enemy.h"
#include "level_objects/random_material.h"
#include "player/player.h"
#include "ui/sound_manager.h"

#include <filesystem>

namespace {

using State = GameManager::State;
constexpr int kBombTargetLayer = 6;

// Ground (top at y = 0), a sound manager with a hit sound, and a hidden game controller whose
// vehicle, far away, holds 10 bombs (no bomb template, so nothing is displayed).
class ContactBombsTest : public GameTest {
  protected:
    ContactBombsTest() {
        engine.addSystem(std::make_unique<engine::PhysicsWorld>());
        manager = hiddenGameManager();
        ground = box("Ground", {0, -0.5f, 0}, {100, 1, 100});
        ground->setTag("Ground");

        engine::GameObject* soundHolder = world().createObject("SoundManager");
        soundSource = soundHolder->addComponent<engine::AudioSource>();
        auto* sound = soundHolder->addComponent<SoundManager>();
        std::string error;
        sound->hitSound = engine::AudioClip::load(
            std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds" / "hit.wav", error);
        EXPECT_TRUE(sound->hitSound) << error;

        engine::GameObject* vehicle = world().createObject("Vehicle");
        vehicle->transform().setPosition({0, 0, -500});  // far from every enemy
        manager->player = vehicle->addComponent<Player>();
        manager->player->bombValue = 10;
        effectTemplate = world().createTemplateObject("Effect");
        step();
    }

    engine::GameObject* box(const std::string& name, engine::Vec3 position, engine::Vec3 size) {
        engine::GameObject* object = world().createObject(name);
        object->transform().setPosition(position);
        object->addComponent<engine::BoxCollider>()->setSize(size);
        return object;
    }
    // A kinematic part on the bomb-target layer, tagged `tag`, under `parent`.
    engine::Rigidbody* part(const std::string& name, engine::GameObject* parent,
                            engine::Vec3 position, const std::string& tag = "Enemy") {
        engine::GameObject* object = world().createObject(name, &parent->transform());
        object->setTag(tag);
        object->setLayer(kBombTargetLayer);
        object->transform().setPosition(position);
        object->addComponent<engine::SphereCollider>()->setRadius(0.2f);
        auto* body = object->addComponent<engine::Rigidbody>();
        body->setKinematic(true);
        body->setUseGravity(false);
        return body;
    }
    Enemy* enemy(const std::string& name, float health, bool boss = false) {
        auto* figure = world().createObject(name)->addComponent<Enemy>();
        figure->isBoss = boss;
        step();
        figure->UpdateOriginalHealth(health);
        return figure;
    }
    PresistBomb* placedBomb(engine::Vec3 position) {
        engine::GameObject* object = world().createObject("PlacedBomb");
        object->transform().setPosition(position);
        auto* bomb = object->addComponent<PresistBomb>();
        bomb->radius = 2.0f;
        bomb->exploseEffectPrefab = effectTemplate;
        step();
        return bomb;
    }
    static void touch(engine::Component& toucher, engine::GameObject& other) {
        engine::Contact contact;
        contact.otherObject = &other;
        toucher.onContactBegin(contact);
    }
    int presistLines() const {
        int lines = 0;
        for (const std::string& line : log->lines())
            lines += line.rfind("PresistBomb hit=", 0) == 0;
        return lines;
    }

    GameManager* manager = nullptr;
    engine::GameObject* ground = nullptr;
    engine::GameObject* effectTemplate = nullptr;
    engine::AudioSource* soundSource = nullptr;
};

// An enemy with health 1 walks into a placed bomb of damage 1: its health drops to 0 but it is
// not dead; the blast writes a line for each of the three colliders in reach (the one without a
// body too), frees and pushes the bodies forwards, and costs the player nothing.
TEST_F(ContactBombsTest, PlacedBombTouchedByAnEnemyPushesEverythingForwards) {
    PresistBomb* bomb = placedBomb({0, 0.5f, 0});
    Enemy* walker = enemy("Walker", 1.0f);
    engine::Rigidbody* leg = part("Leg", &walker->gameObject(), {0.5f, 0.3f, 0});
    engine::Rigidbody* arm = part("Arm", &walker->gameObject(), {-0.5f, 0.3f, 0});
    engine::GameObject* post = world().createObject("Post");
    post->setLayer(kBombTargetLayer);
    post->transform().setPosition({0, 0.3f, 0.5f});
    post->addComponent<engine::SphereCollider>()->setRadius(0.2f);
    engine::Rigidbody* far = part("Far", &walker->gameObject(), {0, 0.3f, 6.0f});
    arm->setMass(40.0f);
    step();

    touch(*bomb, leg->gameObject());
    EXPECT_EQ(walker->health, 0.0f);
    EXPECT_EQ(walker->state, Enemy::State::IDLE);
    EXPECT_EQ(presistLines(), 3);
    EXPECT_TRUE(log->contains("PresistBomb hit=Post"));
    EXPECT_EQ(manager->player->bombValue, 10);
    EXPECT_FALSE(leg->isKinematic());
    EXPECT_TRUE(far->isKinematic());
    EXPECT_EQ(shownCopies("Effect").size(), 1u);
    step();
    EXPECT_GT(arm->velocity().z, 10.0f);  // 1000 units/s^2 for a step, whatever the mass
    EXPECT_NEAR(arm->velocity().x, 0.0f, 1e-3f);

    // Now dead by health, an ordinary enemy sets off nothing more.
    touch(*bomb, leg->gameObject());
    EXPECT_EQ(presistLines(), 3);
}

TEST_F(ContactBombsTest, PlacedBombGoesOffOnObstaclesAndAgainAtEachTouch) {
    PresistBomb* bomb = placedBomb({0, 0.5f, 0});
    Enemy* boss = enemy("Boss", 0.0f, /*boss=*/true);
    engine::Rigidbody* hand = part("Hand", &boss->gameObject(), {0.5f, 0.3f, 0});
    engine::Rigidbody* foot = part("Foot", &boss->gameObject(), {0.5f, 0.3f, 0}, "Untagged");
    engine::GameObject* wall = box("Wall", {3, 0.5f, 0}, {1, 1, 1});
    wall->setTag("Obstacle");
    step();

    touch(*bomb, *wall);
    EXPECT_EQ(presistLines(), 2);
    touch(*bomb, *wall);
    EXPECT_EQ(presistLines(), 4);
    // A boss at 0 health still sets it off, through a part tagged "Enemy" only.
    touch(*bomb, foot->gameObject());
    EXPECT_EQ(presistLines(), 4);
    touch(*bomb, hand->gameObject());
    EXPECT_EQ(presistLines(), 6);
    EXPECT_EQ(boss->health, 0.0f);
    EXPECT_EQ(manager->player->bombValue, 10);

    // Over a hole deeper than 50 units the enemy loses health but nothing goes off.
    PresistBomb* overHole = placedBomb({200, 0.5f, 0});
    Enemy* walker = enemy("Walker", 2.0f);
    engine::Rigidbody* leg = part("Leg", &walker->gameObject(), {200, 0.3f, 0});
    touch(*overHole, leg->gameObject());
    EXPECT_EQ(walker->health, 1.0f);
    EXPECT_EQ(presistLines(), 6);
}

// A dead boss's hand lands first, then its hip: each part shows its own effect (scaled 3) and
// plays the hit sound, once; a second landing shows nothing, nor does a living boss's part.
TEST_F(ContactBombsTest, DeadBossPartsShowOneEffectEachWhenTheyHitTheGround) {
    Enemy* boss = enemy("Boss", 5.0f, /*boss=*/true);
    auto* hand = part("Hand", &boss->gameObject(), {1, 0.3f, 0})
                     ->gameObject()
                     .addComponent<HitGroundEffect>();
    auto* hip = part("Hip", &boss->gameObject(), {0, 0.3f, 0})
                    ->gameObject()
                    .addComponent<HitGroundEffect>();
    Enemy* grunt = enemy("Grunt", 0.0f);
    auto* gruntHip = part("GruntHip", &grunt->gameObject(), {5, 0.3f, 0})
                         ->gameObject()
                         .addComponent<HitGroundEffect>();
    for (HitGroundEffect* effect : {hand, hip, gruntHip})
        effect->hitEffectPrefab = effectTemplate;
    engine::GameObject* wall = box("Wall", {3, 0.5f, 0}, {1, 1, 1});
    step();

    touch(*hand, *ground);  // alive
    EXPECT_FALSE(hand->hasHit());
    boss->health = 0.0f;
    touch(*hand, *wall);        // not the ground
    touch(*gruntHip, *ground);  // not a boss
    EXPECT_TRUE(shownCopies("Effect").empty());
    EXPECT_EQ(soundSource->playsRequested(), 0u);

    touch(*hand, *ground);
    ASSERT_EQ(shownCopies("Effect").size(), 1u);
    EXPECT_EQ(shownCopies("Effect")[0]->transform().localScale(), engine::Vec3(3.0f));
    EXPECT_NEAR(shownCopies("Effect")[0]->transform().position().x, 1.0f, 1e-4f);
    EXPECT_EQ(soundSource->playsRequested(), 1u);
    touch(*hand, *ground);
    EXPECT_EQ(shownCopies("Effect").size(), 1u);
    wait(0.2f);  // past the sound throttle
    touch(*hip, *ground);
    EXPECT_EQ(shownCopies("Effect").size(), 2u);
    EXPECT_EQ(soundSource->playsRequested(), 2u);
}

// A balloon-skin bomb dropped on the road releases nothing; in the boss fight each drop lets a
// balloon of the skin's colour go, for 3 seconds.
TEST_F(ContactBombsTest, BalloonSkinReleasesBalloonsOnlyInTheBossFight) {
    engine::GameObject* balloonTemplate = world().createTemplateObject("Balloon");
    balloonTemplate->addComponent<engine::MeshRenderer>();
    auto colour = std::make_shared<engine::Material>();

    engine::GameObject* bombObject = world().createObject("Bomb");
    bombObject->transform().setPosition({2, 1, 3});
    auto* bomb = bombObject->addComponent<Bomb>();
    engine::GameObject* skinObject = world().createObject("Skin", &bombObject->transform());
    auto* skin = skinObject->addComponent<BombSkin>();
    skin->bombSkinId = 1;
    auto* look = skinObject->addComponent<RandomMaterial>();
    look->meshRenderer = skinObject->addComponent<engine::MeshRenderer>();
    look->materialList = {colour};
    skinObject->addComponent<BalloonBombDropHandler>()->balloonPrefab = balloonTemplate;
    bomb->bombSkinList = {skin};
    step();
    ASSERT_EQ(bomb->activeBombSkin.get(), skin);

    for (State state : {State::STARTWAIT, State::PLAY, State::FINISH}) {
        manager->state = state;
        bomb->Drop();
    }
    EXPECT_TRUE(shownCopies("Balloon").empty());

    manager->state = State::BOSS_FIGHT;
    bomb->Drop();
    bomb->Drop();
    const std::vector<engine::GameObject*> balloons = shownCopies("Balloon");
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[0]->transform().position(), engine::Vec3(2, 1, 3));
    EXPECT_EQ(balloons[0]->getComponent<engine::MeshRenderer>()->material(), colour);
    EXPECT_EQ(manager->player->bombValue, 10 - 5);
    wait(2.9f);
    EXPECT_EQ(shownCopies("Balloon").size(), 2u);
    wait(0.2f);
    EXPECT_TRUE(shownCopies("Balloon").empty());
}

}  // namespace
