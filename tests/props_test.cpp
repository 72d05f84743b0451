/*
 * Runs small level components in a world with real physics and compares where things end up with
 * figures worked out by hand. Objects are placed through at(), then step() or wait() lets frames
 * pass before positions, scales, materials or body states are read. The game manager's state ties
 * the moving prop to the game flow: a started trip sets STARTWAIT and its approach to the target
 * sets PLAY.
 */
#include "engine/cameras/camera.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "game_test_fixture.h"
#include "level_objects/avoid_fall.h"
#include "level_objects/ballon_float.h"
#include "level_objects/look_at_camera.h"
#include "level_objects/motion_stretch.h"
#include "level_objects/move_to.h"
#include "level_objects/random_material.h"

#include <cmath>
#include <set>

namespace {

using State = GameManager::State;

class PropsTest : public GameTest {
  protected:
    PropsTest() {
        // The bodies in the fall and balloon tests move only if this system is there to simulate
        // them.
        engine.addSystem(std::make_unique<engine::PhysicsWorld>());
        manager = hiddenGameManager();
    }
    engine::GameObject* at(const char* name, engine::Vec3 position) {
        engine::GameObject* object = world().createObject(name);
        object->transform().setPosition(position);
        return object;
    }
    // The trip begins at `start`, the mover's own position; `from` and `to` serve to work out the
    // speed, so a test can set them apart.
    MoveTo* mover(engine::Vec3 start, engine::Vec3 from, engine::Vec3 to, float time) {
        auto* move = at("Mover", start)->addComponent<MoveTo>();
        move->from = at("From", from);
        move->to = at("To", to);
        move->time = time;
        return move;
    }

    GameManager* manager = nullptr;
};

TEST_F(PropsTest, MoveToTravelsAtTheTripSpeedAndStartsPlayOneUnitShort) {
    MoveTo* move = mover({0, 0, 0}, {0, 0, 0}, {0, 0, 10}, 0.5f);
    step();
    // 10 units in 0.5 s gives 20 units per second, or a third of a unit per frame.
    EXPECT_FLOAT_EQ(move->moveSpeed(), 20.0f);
    step();
    EXPECT_EQ(move->transform().position(), engine::Vec3(0, 0, 0));  // waits for its binding

    ASSERT_TRUE(move->invokeOperation("StartMove"));
    EXPECT_EQ(manager->state, State::STARTWAIT);
    step();
    EXPECT_NEAR(move->transform().position().z, 20.0f / 60.0f, 1e-4f);
    // The 9 units to the point one short of the target take 0.45 s, so this wait is enough. The
    // check allows one frame's travel either way.
    wait(0.5f);
    EXPECT_EQ(manager->state, State::PLAY);
    EXPECT_NEAR(move->transform().position().z, 9.0f, 20.0f / 60.0f);
}

TEST_F(PropsTest, MoveToStartedWithinAUnitStartsPlayAtOnce) {
    MoveTo* move = mover({0, 0, 9.5f}, {0, 0, 0}, {0, 0, 10}, 0.5f);
    step();
    move->StartMove();
    // Half a unit is left, so the state changes inside the call, without a frame, and the prop
    // never moves.
    EXPECT_EQ(manager->state, State::PLAY);
    step();
    EXPECT_EQ(move->transform().position(), engine::Vec3(0, 0, 9.5f));
}

// A trip of no time arrives at once, wherever `from` is.
TEST_F(PropsTest, MoveToWithoutTimeArrivesAtOnce) {
    // The speed divides by the time: from 0 that is 10 / 0, infinite, and from 10 it is 0 / 0, not
    // a number. Neither may end up in the position.
    for (const engine::Vec3 from : {engine::Vec3(0, 0, 0), engine::Vec3(0, 0, 10)}) {
        MoveTo* move = mover({0, 0, 0}, from, {0, 0, 10}, 0.0f);
        step();
        // The first round leaves PLAY behind, which would let the second round's check pass for
        // nothing.
        manager->state = State::STARTWAIT;
        move->StartMove();
        step();
        EXPECT_EQ(move->transform().position(), engine::Vec3(0, 0, 10)) << from.z;
        step();
        EXPECT_EQ(manager->state, State::PLAY) << from.z;
    }
}

TEST_F(PropsTest, AvoidFallHoldsABodyUntilPlayAndIgnoresObjectsWithout) {
    engine::GameObject* prop = at("Prop", {0, 5, 0});
    auto* body = prop->addComponent<engine::Rigidbody>();
    prop->addComponent<engine::SphereCollider>();
    auto* hold = prop->addComponent<AvoidFall>();
    // Has no Rigidbody, so OnGameStart must cope with finding none.
    auto* bare = at("Bare", {0, 5, 0})->addComponent<AvoidFall>();
    wait(0.5f);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FLOAT_EQ(prop->transform().position().y, 5.0f);
    hold->OnGameStart();
    bare->OnGameStart();
    wait(0.5f);
    EXPECT_FALSE(body->isKinematic());
    // Half a second of free fall is about 0.5 x 9.81 x 0.25 = 1.2 units, which takes the prop from
    // 5 to about 3.8.
    EXPECT_LT(prop->transform().position().y, 4.0f);
}

TEST_F(PropsTest, BalloonRisesWithItsForceAndFallsWithout) {
    struct Case {
        float force;
        bool rises;
    };
    // Without force the balloon ends near 8.8; with 30 it ends near 12.5.
    for (const Case c : {Case{0.0f, false}, Case{30.0f, true}}) {
        engine::GameObject* balloon = at("Balloon", {0, 10, 0});
        balloon->addComponent<engine::Rigidbody>();  // mass 1: gravity pulls with 9.81
        balloon->addComponent<engine::SphereCollider>();
        balloon->addComponent<BallonFloat>()->floatForce = c.force;
        wait(0.5f);
        const float y = balloon->transform().position().y;
        EXPECT_EQ(y > 10.0f, c.rises) << c.force;
        // A steady force: half of (force - gravity) x t^2 from where it was let go.
        EXPECT_NEAR(y, 10.0f + 0.5f * (c.force - 9.81f) * 0.25f, 0.3f) << c.force;
    }
}

TEST_F(PropsTest, RandomMaterialPicksFromItsListOrKeepsTheDesignersChoice) {
    auto red = std::make_shared<engine::Material>();
    auto blue = std::make_shared<engine::Material>();
    auto given = std::make_shared<engine::Material>();
    auto* single = at("Single", {0, 0, 0})->addComponent<RandomMaterial>();
    single->meshRenderer = single->gameObject().addComponent<engine::MeshRenderer>();
    single->materialList = {red};
    // Has neither a list nor a renderer, so the material set by hand must survive.
    auto* none = at("None", {0, 0, 0})->addComponent<RandomMaterial>();
    none->activeMaterial = given;
    std::set<engine::Material*> picked;
    // If both materials are equally likely, 20 draws miss one of them about once in 500,000 runs.
    for (int i = 0; i < 20; ++i) {
        auto* pair = at("Pair", {0, 0, 0})->addComponent<RandomMaterial>();
        pair->meshRenderer = pair->gameObject().addComponent<engine::MeshRenderer>();
        pair->materialList = {red, blue};
        step();
        EXPECT_EQ(pair->meshRenderer->material(), pair->activeMaterial);
        picked.insert(pair->activeMaterial.get());
    }
    EXPECT_EQ(single->activeMaterial, red);
    EXPECT_EQ(single->meshRenderer->material(), red);
    EXPECT_EQ(none->activeMaterial, given);
    EXPECT_EQ(picked, (std::set<engine::Material*>{red.get(), blue.get()}));
}

// Each physics step adds magnitude x sin(time x speed) / 360 to x and y: over a period of
// 2 pi / speed seconds the scale swings by about magnitude x 50 / (180 x speed) and comes back
// (0.28 with the defaults).
TEST_F(PropsTest, MotionStretchBreathesInXAndYOnly) {
    engine::GameObject* prop = at("Prop", {0, 0, 0});
    auto* stretch = prop->addComponent<motionStretch>();
    stretch->speed = 2.0f;
    float low = 1.0f, high = 1.0f;
    // At speed 2 a full period lasts pi seconds, so the loop sees both extremes and ends where the
    // scale is back near 1. The expected swing is 50 / 360, about 0.14.
    for (float t = 0.0f; t < 3.14159f; t += 1.0f / 60) {
        step();
        low = std::min(low, prop->transform().localScale().x);
        high = std::max(high, prop->transform().localScale().x);
        EXPECT_EQ(prop->transform().localScale().x, prop->transform().localScale().y);
        EXPECT_EQ(prop->transform().localScale().z, 1.0f);
    }
    EXPECT_NEAR(high - low, 50.0f / (180.0f * 2.0f), 0.01f);
    EXPECT_NEAR(prop->transform().localScale().x, 1.0f, 0.03f);
}

TEST_F(PropsTest, LookAtCameraMirrorsAndFacesTheMainCamera) {
    engine::GameObject* camera = at("Camera", {0, 5, -10});
    camera->setTag("MainCamera");
    camera->addComponent<engine::Camera>();
    engine::GameObject* label = at("Label", {0, 5, 0});
    label->addComponent<LookAtCamera>();
    step();
    // The negative x scale is the mirroring: an object turned to face the camera would otherwise
    // show its text reversed.
    EXPECT_EQ(label->transform().localScale(), engine::Vec3(-1, 1, 1));
    // Camera and label share the height 5, so the direction is level: (0, 0, -1) at first, then
    // (1, 0, 0) once the camera stands at x 10.
    EXPECT_NEAR(glm::distance(label->transform().forward(), engine::Vec3(0, 0, -1)), 0.0f, 1e-4f);
    camera->transform().setPosition({10, 5, 0});
    step();
    EXPECT_NEAR(glm::distance(label->transform().forward(), engine::Vec3(1, 0, 0)), 0.0f, 1e-4f);
}

}  // namespace
