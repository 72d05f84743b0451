// The shipped treasure chest template wired to the code that drives it: it never runs at the
// vehicle, breaks at its first hit, swings its lid open, goes loose, and keeps thrown bombs on
// top of the box.

#include "engine/anim/animation.h"
#include "engine/content/content.h"
#include "engine/physics/physics.h"
#include "engine/ui/slider.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "level_objects/chest.h"
#include "player/player.h"

#include <filesystem>

namespace {

constexpr uint32_t kBombTargetLayerMask = 1u << 6;

class ChestPrefabTest : public GameTest {
  protected:
    ChestPrefabTest() {
        engine.addSystem(std::make_unique<engine::PhysicsWorld>());
        engine.addSystem(std::make_unique<engine::AnimationSystem>());
        manager = hiddenGameManager();
        vehicle = world().createObject("Vehicle");
        vehicle->setActive(false);
        manager->player = vehicle->addComponent<Player>();
    }

    engine::GameObject* load(const char* path) {
        std::string error;
        engine::GameObject* found = content.loadTemplate(path, error);
        EXPECT_NE(found, nullptr) << error;
        return found;
    }

    engine::ContentLibrary content{world(), BLASTLINE_DEFAULT_CONTENT};
    GameManager* manager = nullptr;
    engine::GameObject* vehicle = nullptr;
};

TEST_F(ChestPrefabTest, StaysPutThenBreaksOpenAtItsFirstHitAndGoesLoose) {
    engine::GameObject* prefab = load("prefabs/chest.json");
    ASSERT_NE(prefab, nullptr);
    Chest* chest = world().instantiate(*prefab)->getComponent<Chest>();
    ASSERT_NE(chest, nullptr);
    chest->UpdateOriginalHealth(1.0f);  // what the level build gives every chest
    auto* body = chest->gameObject().getComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    engine::UiSlider* bar = chest->HealthBar.get();
    ASSERT_NE(bar, nullptr);
    const engine::Transform* pivot = chest->transform().find("LidPivot");
    const engine::Transform* lid = chest->transform().find("LidPivot/Lid");
    ASSERT_TRUE(pivot && lid);

    // The vehicle right beside it: a chest neither runs nor attacks.
    vehicle->transform().setPosition(chest->transform().position() + engine::Vec3(0, 0, 1));
    wait(0.5f);
    EXPECT_EQ(chest->state, Enemy::State::IDLE);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(bar->gameObject().activeInHierarchy());
    const float closedLidHeight = lid->position().y - pivot->position().y;

    chest->TakeHit(1.0f);
    EXPECT_EQ(chest->state, Enemy::State::DEAD);
    EXPECT_FALSE(body->isKinematic());
    wait(1.0f);
    EXPECT_TRUE(errorLines().empty()) << errorLines().front();
    // Swung up about the hinge, not down into the box.
    EXPECT_GT(lid->position().y - pivot->position().y, closedLidHeight + 0.2f);

    chest->OnHit();
    EXPECT_EQ(manager->coin, 5);
}

// Thrown bombs fly to the origin of the bomb-target collider they pick; the chest's lies over
// its box by more than a bomb's radius, so a bomb arriving after the chest went loose lands on
// it instead of starting inside it.
TEST_F(ChestPrefabTest, ThrownBombsStopAboveTheBox) {
    engine::GameObject* prefab = load("prefabs/chest.json");
    engine::GameObject* bomb = load("prefabs/bomb.json");
    ASSERT_TRUE(prefab && bomb);
    const float bombRadius = bomb->getComponent<engine::SphereCollider>()->radius();
    engine::GameObject* chest = world().instantiate(*prefab);
    wait(0.05f);  // queries see the chest once a physics step has taken it in

    const std::vector<engine::Collider*> targets = engine::Physics::overlapSphere(
        engine, chest->transform().position(), 3.0f, kBombTargetLayerMask);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(&targets[0]->gameObject(), chest);
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::raycast(engine, chest->transform().position(), -engine::kUp, 5.0f,
                                         kBombTargetLayerMask, hit));
    EXPECT_EQ(hit.collider, targets[0]);
    EXPECT_GT(hit.distance, bombRadius);
}

}  // namespace
