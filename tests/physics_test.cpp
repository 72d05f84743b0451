/*
 * Simulates small scenes in a headless engine and compares the outcome with hand-worked mechanics.
 * The PhysicsTest fixture owns an Engine whose PhysicsWorld it reaches through the physics
 * pointer; tests build objects with its helpers, advance with steps(), then read transforms,
 * bodies, queries, recorder components and the captured log. start() replaces the engine, so
 * object pointers from before it are dead afterwards. Expected numbers rest on the fixed step and
 * on velocity being updated before position.
 */
#include "engine/physics/physics.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace engine;

// Expected distances are written for a step of 0.02 s: 2.5 units per second is 0.05 per step, and
// 55 is 1.1. Another step length would change what several tests set up.
constexpr float kStep = Time::kFixedDeltaTime;
// Has to equal the default gravity of PhysicsSettings, which applies when a test passes no
// settings to start().
constexpr float kGravity = 9.81f;

// Keeps the physics callbacks its object receives. Registered so content files can use it.
class PhysicsRecorder : public Component {
    ENGINE_COMPONENT(PhysicsRecorder)
  public:
    // contacts, points and contactsWith grow together, so the same index in the three lists means
    // the same event.
    std::vector<Contact> contacts;  // without their points, which live only during the call
    std::vector<std::vector<ContactPoint>> points;
    std::vector<std::string> contactsWith;  // other objects' names
    std::vector<std::string> triggersWith;  // entering colliders' objects' names
    void onContactBegin(const Contact& contact) override {
        contacts.push_back(contact);
        // The copied Contact would keep a view of points that ends with the call, so the view is
        // emptied and the points themselves go into a vector of their own. The collider, body and
        // object pointers stay raw: read them only while those objects exist.
        contacts.back().points = {};
        points.emplace_back(contact.points.begin(), contact.points.end());
        // The name is stored as text so that it can still be compared after the other object is
        // destroyed, as the callback test does.
        contactsWith.push_back(contact.otherObject->name());
    }
    void onTriggerEnter(Collider& other) override {
        triggersWith.push_back(other.gameObject().name());
    }
};
// The arena scene in the content test names this type in its JSON, which needs the registration.
ENGINE_REGISTER_COMPONENT(PhysicsRecorder) {}

// Runs a given action on contact begin.
class OnContact : public Component {
    ENGINE_COMPONENT(OnContact)
  public:
    // Set it before a contact can begin: calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(const Contact&)> action;
    void onContactBegin(const Contact& contact) override { action(contact); }
};

// Keeps the order of the query result, since the overlap test checks order as well as content.
std::vector<std::string> namesOf(const std::vector<Collider*>& colliders) {
    std::vector<std::string> names;
    for (Collider* c : colliders)
        names.push_back(c->gameObject().name());
    return names;
}

// Compares component by component, so two points may be up to √3 times the tolerance apart. what
// names the table row in a failure.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance,
                const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A headless engine with a physics world and captured log lines.
class PhysicsTest : public ::testing::Test {
  protected:
    // The sink is added before the engine is built and removed after it is gone, so messages from
    // start-up and shutdown are captured too.
    PhysicsTest() {
        Log::addSink(log);
        start();
    }
    ~PhysicsTest() override {
        engine.reset();
        Log::removeSink(log);
    }

    // A fresh engine (the previous one is gone first).
    void start(PhysicsSettings settings = {}) {
        // Without this reset, make_unique would build the new engine while the old one is still
        // alive, because the assignment drops the old one last. The log is not cleared here, so
        // errors() covers the whole test across restarts.
        engine.reset();
        engine = std::make_unique<Engine>();
        // The engine takes ownership; physics is a plain pointer that dies with it.
        physics = engine->addSystem(std::make_unique<PhysicsWorld>(settings));
    }

    World& world() { return engine->world(); }
    void steps(int count) {
        for (int i = 0; i < count; ++i)
            engine->step(kStep);  // one physics step per frame
    }

    // position is in world space even under a parent: the cart's parts, placed at height 2 under a
    // cart at height 2, have a local height of 0.
    GameObject* object(const std::string& name, const Vec3& position, Transform* parent = nullptr) {
        GameObject* o = world().createObject(name, parent);
        o->transform().setPosition(position);
        return o;
    }
    // Static slab whose top face is at y = 0.
    GameObject* ground(int layer = 0) {
        // A centre at -0.5 with a height of 1 puts the top at 0, so a ball of radius 0.5 rests
        // with its centre at 0.5. The slab has no Rigidbody, which is what makes it static.
        GameObject* g = object("Ground", {0.0f, -0.5f, 0.0f});
        g->setLayer(layer);
        g->addComponent<BoxCollider>()->setSize({40.0f, 1.0f, 40.0f});
        return g;
    }
    Rigidbody* ball(const std::string& name, const Vec3& position, float radius = 0.5f,
                    Transform* parent = nullptr) {
        GameObject* o = object(name, position, parent);
        o->addComponent<SphereCollider>()->setRadius(radius);
        return o->addComponent<Rigidbody>();
    }
    Rigidbody* floatingBall(const std::string& name, const Vec3& position, float radius = 0.5f) {
        Rigidbody* body = ball(name, position, radius);
        body->setUseGravity(false);
        return body;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& entry : log->entries())
            if (entry.level == LogLevel::Error) out.push_back(entry.text);
        return out;
    }

    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    std::unique_ptr<Engine> engine;
    PhysicsWorld* physics = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Bodies

TEST_F(PhysicsTest, DroppedBodyFallsComesToRestOnTheGroundAndSleeps) {
    ground();
    Rigidbody* body = ball("Ball", {0.0f, 5.0f, 0.0f});
    // 25 steps fall 9.81 · 0.0004 · 325 ≈ 1.28 units. The ball is then near 3.72, still clear of
    // the ground, so the formulas for free fall hold.
    steps(25);
    // Semi-implicit Euler: after n steps the fall is g·dt²·n(n+1)/2.
    EXPECT_NEAR(body->transform().position().y, 5.0f - kGravity * kStep * kStep * 25 * 26 / 2,
                1e-3f);
    EXPECT_NEAR(body->velocity().y, -kGravity * kStep * 25, 1e-3f);
    steps(275);
    EXPECT_NEAR(body->transform().position().y, 0.5f, 0.02f);
    EXPECT_LT(glm::length(body->velocity()), 1e-3f);
    EXPECT_TRUE(body->isSleeping());

    // Scaling the object scales its volume.
    body->transform().setLocalScale(Vec3(2.0f));
    // The ball is asleep at this point, so the new scale has to wake it as well as rebuild its
    // shape: radius 0.5 doubled rests at height 1.
    steps(100);
    EXPECT_NEAR(body->transform().position().y, 1.0f, 0.02f);
}

// A world built ahead of its registration takes in the objects enabled meanwhile.
TEST_F(PhysicsTest, WorldRegisteredLateTakesInTheObjectsEnabledBeforeIt) {
    // This drops the fixture's engine, so physics dangles until the late world is added. Ground
    // and ball are enabled while the engine has no physics system, and the world must find them
    // when it is registered.
    engine.reset();
    engine = std::make_unique<Engine>();
    auto late = std::make_unique<PhysicsWorld>();
    ground();
    Rigidbody* body = ball("Ball", {0.0f, 2.0f, 0.0f});
    physics = engine->addSystem(std::move(late));
    steps(150);
    EXPECT_NEAR(body->transform().position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, SwitchingToKinematicFreezesTheBodyAndBackResumesFromRest) {
    ground();
    Rigidbody* body = ball("Ball", {0.0f, 10.0f, 0.0f});
    // 20 steps fall 9.81 · 0.0004 · 210 ≈ 0.82 units, so the ball is near 9.18 and moving at about
    // 3.9 units per second, a speed that going kinematic must discard.
    steps(20);
    const Vec3 frozenAt = body->transform().position();
    ASSERT_LT(frozenAt.y, 9.5f);
    body->setKinematic(true);
    EXPECT_EQ(body->velocity(), Vec3(0.0f));
    body->addForce({0.0f, 1000.0f, 0.0f}, ForceMode::Impulse);  // kinematic bodies ignore forces
    steps(30);
    EXPECT_EQ(body->transform().position(), frozenAt);
    EXPECT_EQ(body->velocity(), Vec3(0.0f));

    body->setKinematic(false);
    EXPECT_FALSE(body->isSleeping());
    // One step from rest falls g·dt² ≈ 0.0039 units. Had the old speed come back, the fall in this
    // step would be about twenty times larger.
    steps(1);
    EXPECT_NEAR(body->transform().position().y, frozenAt.y - kGravity * kStep * kStep, 1e-4f);
    EXPECT_NEAR(body->velocity().y, -kGravity * kStep, 1e-4f);
}

TEST_F(PhysicsTest, BodyMovedThroughItsTransformIsPlacedThereAndKeepsItsVelocity) {
    struct Case {
        const char* what;
        std::function<void(GameObject& ball, GameObject& holder, GameObject& other)> move;
    };
    const Case cases[] = {
        {"own move",
         [](GameObject& b, GameObject&, GameObject&) {
             b.transform().setPosition({3.0f, 5.0f, 1.0f});
         }},
        {"ancestor move",
         [](GameObject&, GameObject& holder, GameObject&) {
             holder.transform().setPosition({0.0f, 2.0f, 4.0f});
         }},
        {"ancestor turn",
         [](GameObject&, GameObject& holder, GameObject&) {
             holder.transform().setEulerAngles({0.0f, 90.0f, 0.0f});
         }},
        {"re-parent",
         [](GameObject& b, GameObject&, GameObject& other) {
             // false keeps the local pose instead of the world pose, so the ball jumps: its local
             // position is about (0.1, 5, 0) by now, and under Other at x = 10 that becomes (10.1,
             // 5, 0).
             b.transform().setParent(&other.transform(), false);
         }},
    };
    for (const Case& c : cases) {
        start();
        GameObject* holder = object("Holder", {0.0f, 0.0f, 0.0f});
        GameObject* other = object("Other", {10.0f, 0.0f, 0.0f});
        Rigidbody* body = ball("Ball", {0.0f, 5.0f, 0.0f}, 0.5f, &holder->transform());
        body->setUseGravity(false);
        body->setVelocity({1.0f, 0.0f, 0.0f});
        // Five steps carry the ball 0.1 units off the holder's axis, so the ancestor turn really
        // moves it, from (0.1, 5, 0) to (0, 5, -0.1).
        steps(5);
        c.move(body->gameObject(), *holder, *other);
        // The transform shows the new place before the simulation has run. The next step has to
        // start there and add 1 · 0.02 units, with the velocity unchanged in world space even when
        // the holder was turned.
        const Vec3 placedAt = body->transform().position();
        steps(1);
        expectNear(body->transform().position(), placedAt + Vec3(kStep, 0.0f, 0.0f), 1e-4f, c.what);
        expectNear(body->velocity(), {1.0f, 0.0f, 0.0f}, 1e-4f, c.what);
    }
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndPushesDynamicBodies) {
    ground();
    GameObject* crate = object("Crate", {2.0f, 0.5f, 0.0f});
    crate->addComponent<BoxCollider>();
    Rigidbody* crateBody = crate->addComponent<Rigidbody>();
    GameObject* mover = object("Mover", {0.0f, 0.5f, 0.0f});
    // The body sits on a child while the parent is what moves, so the world must notice a pose
    // that changed through an ancestor.
    GameObject* pusher = object("Pusher", {0.0f, 0.5f, 0.0f}, &mover->transform());
    pusher->addComponent<BoxCollider>();
    Rigidbody* pusherBody = pusher->addComponent<Rigidbody>();
    pusherBody->setKinematic(true);
    steps(10);
    for (int i = 0; i < 60; ++i) {
        mover->transform().translate({0.05f, 0.0f, 0.0f});  // 2.5 units per second
        steps(1);
    }
    // 60 moves of 0.05 end at 3.0. The velocity of 2.5 was set by nobody: it follows from the
    // change of pose, 0.05 / 0.02. The boxes are 1 unit wide, so the crate's centre belongs near
    // 4.0, with 0.1 allowed for penetration.
    EXPECT_NEAR(pusher->transform().position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(pusherBody->position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(pusherBody->velocity().x, 2.5f, 1e-3f);
    // Pushed ahead, not overlapping the pusher.
    EXPECT_GT(crate->transform().position().x, 3.9f);
    EXPECT_GT(crateBody->velocity().x, 1.0f);

    // Moved to another parent, a kinematic body jumps there rather than sweeping at speed: the
    // ball it lands against is eased aside, not flung.
    Rigidbody* ball = this->ball("Ball", {10.0f, 0.5f, 0.0f});
    GameObject* slot =
        object("Slot", {9.2f, 0.5f, 0.0f});  // ahead of the pusher, short of the ball
    steps(20);
    // The pusher's local position is zero, so it lands on the slot at x = 9.2 with its front at
    // 9.7, 0.2 inside the ball. Treated as motion, 6.2 units in one step would be 310 units per
    // second.
    pusher->transform().setParent(&slot->transform(), false);
    steps(1);
    EXPECT_NEAR(pusherBody->position().x, 9.2f, 1e-5f);
    EXPECT_LT(glm::length(ball->velocity()), 5.0f);
}

TEST_F(PhysicsTest, BodyWithoutContactResponseReportsContactsButPassesThrough) {
    ground();
    GameObject* crate = object("Crate", {2.0f, 0.5f, 0.0f});
    crate->addComponent<BoxCollider>();
    crate->addComponent<Rigidbody>()->setMass(5.0f);
    GameObject* mover = object("Mover", {0.0f, 0.5f, 0.0f});
    // Radius 0.4 at height 0.5 keeps the mover off the ground as it passes. The crate also records
    // the ground, which is why entries for the mover are counted below instead of comparing the
    // whole list.
    mover->addComponent<SphereCollider>()->setRadius(0.4f);
    Rigidbody* moverBody = mover->addComponent<Rigidbody>();
    moverBody->setKinematic(true);
    moverBody->setContactResponse(false);
    auto* recorder = crate->addComponent<PhysicsRecorder>();
    steps(10);
    // 80 moves of 0.05 take the mover from x = 0 to 4, beyond the crate's span of 1.5 to 2.5, so
    // the contact both begins and ends.
    for (int i = 0; i < 80; ++i) {
        mover->transform().translate({0.05f, 0.0f, 0.0f});  // through the crate and out
        steps(1);
    }
    EXPECT_EQ(std::count(recorder->contactsWith.begin(), recorder->contactsWith.end(), "Mover"), 1);
    EXPECT_NEAR(crate->transform().position().x, 2.0f, 1e-3f);

    // Back on, it shoves again: the crate is pushed when the mover comes back through.
    moverBody->setContactResponse(true);
    // 60 moves back stop at x = 1, where the mover's near side is at 0.6, so a crate that is
    // shoved ends with its centre near 0.1.
    for (int i = 0; i < 60; ++i) {
        mover->transform().translate({-0.05f, 0.0f, 0.0f});
        steps(1);
    }
    EXPECT_LT(crate->transform().position().x, 1.5f);
}

TEST_F(PhysicsTest, ConstraintsFreezeAxesUntilCleared) {
    Rigidbody* body = ball("Ball", {0.0f, 0.0f, 0.0f});
    // The scene has no ground: freezing Y holds the ball against gravity and also drops the Y part
    // of the push, which leaves z = 5 · 10 · 0.02 = 1.
    body->setConstraints(RigidbodyConstraints::FreezePositionY |
                         RigidbodyConstraints::FreezeRotation);
    body->addForce({0.0f, 5.0f, 5.0f}, ForceMode::VelocityChange);
    // Set while rotation is frozen, so nothing of it may remain after the steps.
    body->setAngularVelocity({1.0f, 2.0f, 3.0f});
    steps(10);
    expectNear(body->transform().position(), {0.0f, 0.0f, 5.0f * 10 * kStep}, 1e-4f);
    EXPECT_EQ(body->angularVelocity(), Vec3(0.0f));

    body->setConstraints(RigidbodyConstraints::FreezeAll);
    // Freezing discards the velocity at once, before a step runs, so the old motion cannot resume
    // when the constraints are cleared.
    EXPECT_EQ(body->velocity(), Vec3(0.0f));
    const Vec3 heldAt = body->transform().position();
    steps(10);
    EXPECT_EQ(body->transform().position(), heldAt);

    body->setConstraints(RigidbodyConstraints::None);
    // Ten steps of free fall are 9.81 · 0.0004 · 55 ≈ 0.22 units, enough to pass the 0.1 asked
    // for.
    steps(10);
    EXPECT_LT(body->transform().position().y, -0.1f);
}

TEST_F(PhysicsTest, ForcesAccumulateUntilTheNextStepAndImpulsesActAtOnce) {
    struct Case {
        ForceMode mode;
        // The pushes add up to 20. Force is divided by mass and acts over the step: 20 · 0.02 / 2
        // = 0.2. Acceleration ignores mass: 20 · 0.02 = 0.4. Impulse divides by mass at once: 20 /
        // 2 = 10. VelocityChange adds the full 20.
        float beforeStep;  // x velocity right after two pushes of 10, for a body of mass 2
        float afterStep;
    };
    const Case cases[] = {
        {ForceMode::Force, 0.0f, 20.0f * kStep / 2.0f},
        {ForceMode::Acceleration, 0.0f, 20.0f * kStep},
        {ForceMode::Impulse, 10.0f, 10.0f},
        {ForceMode::VelocityChange, 20.0f, 20.0f},
    };
    for (const Case& c : cases) {
        start();
        Rigidbody* body = floatingBall("Ball", {0.0f, 0.0f, 0.0f});
        body->setMass(2.0f);
        steps(1);
        body->addForce({10.0f, 0.0f, 0.0f}, c.mode);
        body->addForce({10.0f, 0.0f, 0.0f}, c.mode);
        EXPECT_NEAR(body->velocity().x, c.beforeStep, 1e-5f) << int(c.mode);
        steps(1);
        EXPECT_NEAR(body->velocity().x, c.afterStep, 1e-5f) << int(c.mode);
        steps(1);  // nothing carries over to later steps
        EXPECT_NEAR(body->velocity().x, c.afterStep, 1e-5f) << int(c.mode);
    }
}

TEST_F(PhysicsTest, ExplosionForceFallsOffLinearlyAndIsBentUpwardByTheModifier) {
    const Vec3 centre(1.0f, 2.0f, 3.0f);
    const float radius = 4.0f;
    struct Case {
        const char* what;
        Vec3 offset;
        // Lowers the point the push comes from, for the direction alone: with offset (2, 0, 0) and
        // 2 here the push runs along (2, 2, 0), while its speed still uses the real distance of 2.
        // At the centre there is no direction to take, so the push goes up.
        float upwards;
        // Follows 8 · (1 - distance / 4): 8 at the centre, 6 at 1 unit, 4 at 2 units and 0 from 4
        // units on. The offset (3, 3, 3) is about 5.2 away.
        float speed;
        Vec3 direction;
    };
    const Case cases[] = {
        {"at the centre", {0.0f, 0.0f, 0.0f}, 0.0f, 8.0f, kUp},
        {"at the centre, modified", {0.0f, 0.0f, 0.0f}, 1.0f, 8.0f, kUp},
        {"half way", {2.0f, 0.0f, 0.0f}, 0.0f, 4.0f, kRight},
        {"half way, modified",
         {2.0f, 0.0f, 0.0f},
         2.0f,
         4.0f,
         glm::normalize(Vec3(1.0f, 1.0f, 0.0f))},
        {"quarter way below", {0.0f, -1.0f, 0.0f}, 0.0f, 6.0f, -kUp},
        {"at the radius", {0.0f, 0.0f, -4.0f}, 0.0f, 0.0f, Vec3(0.0f)},
        {"beyond the radius", {3.0f, 3.0f, 3.0f}, 1.0f, 0.0f, Vec3(0.0f)},
    };
    for (const Case& c : cases) {
        start();
        Rigidbody* body = floatingBall("Target", centre + c.offset, 0.25f);
        steps(1);
        body->addExplosionForce(8.0f, centre, radius, c.upwards, ForceMode::VelocityChange);
        expectNear(body->velocity(), c.direction * c.speed, 1e-5f, c.what);
    }
    // A continuous explosion force acts over the next step like addForce.
    start();
    Rigidbody* body = floatingBall("Target", centre + Vec3(2.0f, 0.0f, 0.0f), 0.25f);
    body->setMass(2.0f);
    steps(1);
    // At half the radius 100 becomes 50, and 50 · 0.02 / 2 gives 0.5 units per second.
    body->addExplosionForce(100.0f, centre, radius, 0.0f, ForceMode::Force);
    steps(1);
    expectNear(body->velocity(), {50.0f * kStep / 2.0f, 0.0f, 0.0f}, 1e-5f);
}

// Fast bodies sweep their motion against what they could pass through in a step: what does not
// move on its own, and moving bodies they close in on quickly.
TEST_F(PhysicsTest, FastBodyDoesNotPassThroughAThinLimbOrSlab) {
    struct Case {
        const char* name;
        // Neither this nor velocity is used in the slab row, where thinBody stays null.
        bool kinematic;  // the thin part
        Vec3 velocity;   // of the thin part (a dynamic one)
        bool slab;       // a thin static slab across the path instead of a limb
    };
    const Case cases[] = {
        {"kinematic limb", true, Vec3(0.0f), false},
        {"limb at rest", false, Vec3(0.0f), false},
        {"limb flying at the bomb", false, Vec3(-20.0f, 0.0f, 0.0f), false},
        {"limb flying away slower than the bomb", false, Vec3(20.0f, 0.0f, 0.0f), false},
        {"static slab", true, Vec3(0.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        GameObject* thin = object("Thin", {3.0f, 0.0f, 0.0f});
        Rigidbody* thinBody = nullptr;
        if (c.slab) {
            thin->addComponent<BoxCollider>()->setSize({0.1f, 4.0f, 4.0f});
        } else {
            auto* capsule = thin->addComponent<CapsuleCollider>();
            capsule->setRadius(0.15f);
            capsule->setHeight(1.0f);
            thinBody = thin->addComponent<Rigidbody>();
            thinBody->setKinematic(c.kinematic);
            thinBody->setUseGravity(false);
        }
        Rigidbody* bomb = floatingBall("Bomb", {0.0f, 0.0f, 0.0f}, 0.2f);
        auto* recorder = bomb->gameObject().addComponent<PhysicsRecorder>();
        steps(1);
        // Without a sweep the ball would stand at 1.1, 2.2 and 3.3. At 2.2 its front is at 2.4, at
        // 3.3 its back is at 3.1, so the slab from 2.95 to 3.05 would fall between two positions
        // with no overlap to detect.
        bomb->setVelocity({55.0f, 0.0f, 0.0f});  // 1.1 units per step
        // With the limb at -20 or 20 the closing speed is 75 or 35 units per second, which is 1.5
        // or 0.7 units per step.
        if (thinBody && !c.kinematic) thinBody->setVelocity(c.velocity);
        steps(10);
        // A single entry means that the bounce did not begin the contact again. The position check
        // after it rejects a ball that reported the touch and still went through.
        EXPECT_EQ(recorder->contactsWith, std::vector<std::string>{"Thin"});
        EXPECT_LT(bomb->transform().position().x, thin->transform().position().x);
    }
}

// A fast body keeps the predictive contacts of its last step (towards what it is about to hit)
// until the next step. Taking one side out of the simulation between steps, at whatever point of
// the approach, must not leave them pointing at it once freed: the other side taken out next
// looks through the contacts for neighbours to wake (a use after free the sanitizer run
// reported, reached by the level tests when bombs and what they hit went in the same frame).
TEST_F(PhysicsTest, AFastBodyAndWhatItIsAboutToHitMayLeaveInTheSameFrame) {
    for (const bool bombFirst : {true, false}) {
        // At 1.1 units per step the ball stands at 1.1 and 2.2 after two steps and would touch the
        // slab, with its centre at 2.75, during the third. The loop thus covers the time before,
        // at and after the hit.
        for (int approach = 1; approach <= 4; ++approach) {
            SCOPED_TRACE(std::string(bombFirst ? "bomb" : "slab") + " first, after " +
                         std::to_string(approach) + " steps");
            start();
            GameObject* slab = object("Slab", {3.0f, 0.0f, 0.0f});
            slab->addComponent<BoxCollider>()->setSize({0.1f, 4.0f, 4.0f});
            Rigidbody* bomb = floatingBall("Bomb", {0.0f, 0.0f, 0.0f}, 0.2f);
            steps(1);
            bomb->setVelocity({55.0f, 0.0f, 0.0f});  // 1.1 units per step
            steps(approach);
            world().destroy(bombFirst ? bomb->gameObject() : *slab);
            world().destroy(bombFirst ? *slab : bomb->gameObject());
            // There is no value to compare: these steps make the world run on after both removals,
            // and a crash or a sanitizer report is the failure.
            steps(2);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Colliders

TEST_F(PhysicsTest, CollidersOnChildObjectsJoinTheBodyAsOneShape) {
    ground();
    GameObject* cart = object("Cart", {0.0f, 2.0f, 0.0f});
    // The body sits on an object without a collider of its own; its shape comes from the two
    // children added below.
    Rigidbody* body = cart->addComponent<Rigidbody>();
    auto* cartRecorder = cart->addComponent<PhysicsRecorder>();
    GameObject* left = object("Left", {-1.0f, 2.0f, 0.0f}, &cart->transform());
    auto* box = left->addComponent<BoxCollider>();
    box->setSize(Vec3(0.5f));
    auto* leftRecorder = left->addComponent<PhysicsRecorder>();
    GameObject* right = object("Right", {1.0f, 2.0f, 0.0f}, &cart->transform());
    auto* sphere = right->addComponent<SphereCollider>();
    // The radius equals half the box's edge of 0.5, so both parts reach the ground at the same
    // cart height of 0.25.
    sphere->setRadius(0.25f);
    steps(150);
    // Parts of equal volume put the centre of mass half way; the cart lands level on both.
    expectNear(body->worldCenterOfMass(), cart->transform().position(), 1e-3f);
    EXPECT_NEAR(cart->transform().position().y, 0.25f, 0.02f);
    expectNear(cart->transform().up(), kUp, 1e-2f);
    EXPECT_EQ(box->attachedRigidbody(), body);
    EXPECT_EQ(sphere->attachedRigidbody(), body);

    // The body's object hears the contacts of both parts, each part its own.
    ASSERT_EQ(cartRecorder->contacts.size(), 2u);
    EXPECT_EQ(cartRecorder->contacts[0].thisCollider, box);
    EXPECT_EQ(cartRecorder->contacts[1].thisCollider, sphere);
    ASSERT_EQ(leftRecorder->contacts.size(), 1u);
    EXPECT_EQ(leftRecorder->contacts[0].thisCollider, box);

    RaycastHit hit;
    // Straight down at x = 1 and at x = -1 the ray meets a different part, so the hit has to name
    // the child's own collider although both belong to one body.
    ASSERT_TRUE(physics->raycast({1.0f, 5.0f, 0.0f}, -kUp, 10.0f, PhysicsWorld::kAllLayers, hit));
    EXPECT_EQ(hit.collider, sphere);
    ASSERT_TRUE(physics->raycast({-1.0f, 5.0f, 0.0f}, -kUp, 10.0f, PhysicsWorld::kAllLayers, hit));
    EXPECT_EQ(hit.collider, box);

    // A part scaled on its own reshapes the body.
    right->transform().setLocalScale(Vec3(3.0f));
    // Radius 0.25 scaled by 3 rests at 0.75. The box keeps its size, so the cart no longer lies
    // level.
    steps(100);
    EXPECT_NEAR(right->transform().position().y, 0.75f, 0.03f);
}

TEST_F(PhysicsTest, MeshCollidersMakeStaticGroundAndConvexBodies) {
    GameObject* floor = object("Floor", {0.0f, 0.0f, 0.0f});
    // Both triangles are wound so that their normals, by the right-hand rule, point to +Y, the
    // side on which things land.
    floor->addComponent<MeshCollider>()->setGeometry(
        {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2});
    floor->getComponent<MeshCollider>()->setConvex(false);
    GameObject* rock = object("Rock", {0.0f, 3.0f, 0.0f});
    std::vector<Vec3> cube;
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f})
                cube.emplace_back(x, y, z);
    // Passed without indices, the eight corners serve as the points of a convex shape, which is
    // what a moving body needs. With an edge of 1 the rock rests at height 0.5.
    rock->addComponent<MeshCollider>()->setGeometry(cube);
    rock->addComponent<Rigidbody>();
    Rigidbody* marble = ball("Marble", {3.0f, 2.0f, 0.0f});
    steps(150);
    EXPECT_NEAR(rock->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(marble->transform().position().y, 0.5f, 0.02f);

    // A triangle mesh cannot move with a body, and broken geometry is named.
    GameObject* bad = object("Bad", {0.0f, 5.0f, 0.0f});
    auto* badMesh = bad->addComponent<MeshCollider>();
    badMesh->setConvex(false);
    badMesh->setGeometry(cube, {0, 1, 2});
    bad->addComponent<Rigidbody>();
    GameObject* broken = object("Broken", {5.0f, 5.0f, 0.0f});
    auto* brokenMesh = broken->addComponent<MeshCollider>();
    brokenMesh->setConvex(false);
    // With 8 vertices the valid indices are 0 to 7. The 9 sits at position 2 of the list, and the
    // message gives both numbers.
    brokenMesh->setGeometry(cube, {0, 1, 9});
    steps(1);
    // The whole list is compared, so the floor, rock and marble must log no error, and the
    // messages follow the order in which the objects were made.
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "MeshCollider on 'Bad': a triangle mesh cannot be part of a body "
                            "(make it convex)",
                            "MeshCollider on 'Broken': triangle index 9 at 2 is out of range (8 "
                            "vertices)"}));
}

TEST_F(PhysicsTest, HiddenBodiesLeaveTheWorldAndReturnWhenShown) {
    ground();
    Rigidbody* body = ball("Ball", {0.0f, 0.5f, 0.0f});
    auto* recorder = body->gameObject().addComponent<PhysicsRecorder>();
    steps(20);
    ASSERT_EQ(recorder->contactsWith.size(), 1u);
    RaycastHit hit;
    // From height 5 the ray meets the ball's top at 1 before the ground at 0, so the name it
    // returns tells whether the ball takes part in queries.
    ASSERT_TRUE(physics->raycast({0, 5, 0}, -kUp, 10, PhysicsWorld::kAllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Ball");

    body->gameObject().setActive(false);
    EXPECT_EQ(body->velocity(), Vec3(0.0f));
    ASSERT_TRUE(physics->raycast({0, 5, 0}, -kUp, 10, PhysicsWorld::kAllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Ground");
    // While hidden the ball must neither move nor record contacts; either would show in the height
    // and the count at the end.
    steps(20);

    // Gone from queries at once, back in them from the next step.
    body->gameObject().setActive(true);
    ASSERT_TRUE(physics->raycast({0, 5, 0}, -kUp, 10, PhysicsWorld::kAllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Ground");
    steps(1);
    ASSERT_TRUE(physics->raycast({0, 5, 0}, -kUp, 10, PhysicsWorld::kAllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Ball");
    steps(19);
    EXPECT_NEAR(body->transform().position().y, 0.5f, 0.02f);
    EXPECT_EQ(recorder->contactsWith.size(), 2u);  // touching again after being shown
}

TEST_F(PhysicsTest, CopiesOfATemplateAreBodiesOfTheirOwn) {
    ground();
    GameObject* tmpl = world().createTemplateObject("Crate");
    tmpl->addComponent<BoxCollider>();
    tmpl->addComponent<Rigidbody>()->setMass(3.0f);
    GameObject* first = world().instantiate(*tmpl, {0.0f, 4.0f, 0.0f}, Quat(1, 0, 0, 0));
    GameObject* second = world().instantiate(*tmpl, {5.0f, 1.0f, 0.0f}, Quat(1, 0, 0, 0));
    // Two steps put both copies into the simulation, then one leaves in mid-air. The other must
    // keep its own mass, shape and place. The template is still at the origin at the end, although
    // gravity pulls at its copies.
    steps(2);
    world().destroy(*first);
    steps(100);
    Rigidbody* body = second->getComponent<Rigidbody>();
    EXPECT_EQ(body->mass(), 3.0f);
    EXPECT_NEAR(second->transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(second->transform().position().x, 5.0f, 1e-3f);
    EXPECT_EQ(tmpl->transform().position(), Vec3(0.0f));
}

// ---------------------------------------------------------------------------------------------
// Contacts and triggers

TEST_F(PhysicsTest, ContactBeginsOncePerTouchingPairAndAgainOnlyAfterSeparating) {
    GameObject* floor = ground();
    auto* floorRecorder = floor->addComponent<PhysicsRecorder>();
    Rigidbody* body = ball("Ball", {0.0f, 1.0f, 0.0f});
    auto* ballRecorder = body->gameObject().addComponent<PhysicsRecorder>();
    steps(100);
    ASSERT_EQ(ballRecorder->contactsWith, std::vector<std::string>{"Ground"});
    ASSERT_EQ(floorRecorder->contactsWith, std::vector<std::string>{"Ball"});
    // References into the recorders' vectors hold until the next contact is appended, which may
    // move the storage. They are last used before the second landing.
    const Contact& seenByBall = ballRecorder->contacts[0];
    EXPECT_EQ(seenByBall.thisCollider, body->gameObject().getComponent<SphereCollider>());
    EXPECT_EQ(seenByBall.otherCollider, floor->getComponent<BoxCollider>());
    // The ground has no Rigidbody, so there is no body to report.
    EXPECT_EQ(seenByBall.otherBody, nullptr);
    ASSERT_FALSE(ballRecorder->points[0].empty());
    // The normal points from the other collider towards this one: up for the ball, and down for
    // the floor in the same pair.
    expectNear(ballRecorder->points[0][0].normal, kUp, 1e-3f);
    EXPECT_NEAR(ballRecorder->points[0][0].point.y, 0.0f, 0.05f);
    const Contact& seenByFloor = floorRecorder->contacts[0];
    EXPECT_EQ(seenByFloor.otherBody, body);
    EXPECT_EQ(seenByFloor.otherObject, &body->gameObject());
    ASSERT_EQ(floorRecorder->points[0].size(), ballRecorder->points[0].size());
    expectNear(floorRecorder->points[0][0].normal, -kUp, 1e-3f);

    // Resting, sleeping and switching kinematic and back do not begin it again.
    body->setKinematic(true);
    // The touch must survive the switch to kinematic and back. If the pair were forgotten on the
    // way, a second begin would be counted.
    steps(2);
    body->setKinematic(false);
    steps(50);
    EXPECT_EQ(ballRecorder->contactsWith.size(), 1u);

    // Lifting the ball to height 3 ends the touch, so the landing that follows begins a new one on
    // both sides.
    body->transform().setPosition({0.0f, 3.0f, 0.0f});
    steps(100);
    EXPECT_EQ(ballRecorder->contactsWith.size(), 2u);
    EXPECT_EQ(floorRecorder->contactsWith.size(), 2u);
}

TEST_F(PhysicsTest, KinematicBodiesReportContactsWithKinematicAndStaticColliders) {
    // Neither side is dynamic in either round: the limb is first kinematic, then static without a
    // body. Nothing can be pushed, so the limb's position is compared exactly.
    for (bool otherHasBody : {true, false}) {
        start();
        GameObject* limb = object("Limb", {2.0f, 0.0f, 0.0f});
        limb->addComponent<CapsuleCollider>()->setRadius(0.15f);
        if (otherHasBody) limb->addComponent<Rigidbody>()->setKinematic(true);
        auto* limbRecorder = limb->addComponent<PhysicsRecorder>();
        GameObject* bomb = object("Bomb", {0.0f, 0.0f, 0.0f});
        bomb->addComponent<SphereCollider>()->setRadius(0.2f);
        bomb->addComponent<Rigidbody>()->setKinematic(true);
        auto* bombRecorder = bomb->addComponent<PhysicsRecorder>();
        // 40 moves of 0.05 stop at x = 2, inside the limb. The surfaces meet at 2 - 0.15 - 0.2 =
        // 1.65, and the remaining steps of overlap must not add entries.
        for (int i = 0; i < 40; ++i) {
            bomb->transform().translate({0.05f, 0.0f, 0.0f});
            steps(1);
        }
        EXPECT_EQ(bombRecorder->contactsWith, std::vector<std::string>{"Limb"}) << otherHasBody;
        EXPECT_EQ(limbRecorder->contactsWith, std::vector<std::string>{"Bomb"}) << otherHasBody;
        EXPECT_EQ(limb->transform().position(), Vec3(2.0f, 0.0f, 0.0f)) << otherHasBody;
    }
}

TEST_F(PhysicsTest, KinematicTriggerCrossingAStaticColliderReportsOneEnterOnEachSide) {
    GameObject* wall = object("Wall", {5.0f, 0.0f, 0.0f});
    wall->addComponent<BoxCollider>();
    auto* wallRecorder = wall->addComponent<PhysicsRecorder>();
    // Two static volumes overlapping from the start: no body, so nothing to report.
    GameObject* zone = object("Zone", {5.0f, 0.0f, 0.0f});
    zone->addComponent<BoxCollider>()->setTrigger(true);
    auto* zoneRecorder = zone->addComponent<PhysicsRecorder>();

    GameObject* carrier = object("Carrier", {0.0f, 0.0f, 0.0f});
    carrier->addComponent<Rigidbody>()->setKinematic(true);
    auto* carrierRecorder = carrier->addComponent<PhysicsRecorder>();
    // The collider is on a child while the body is on the carrier, so an enter is told to both: to
    // the sensor as the collider's object and to the carrier as the body's.
    GameObject* sensor = object("Sensor", {0.0f, 0.0f, 0.0f}, &carrier->transform());
    sensor->addComponent<SphereCollider>()->setTrigger(true);
    auto* sensorRecorder = sensor->addComponent<PhysicsRecorder>();
    // 100 moves of 0.1 cross from x = 0 to 10. Wall and Zone fill the same space, so the sensor
    // enters them together, and the lists expect the one made first, Wall, in front.
    for (int i = 0; i < 100; ++i) {
        carrier->transform().translate({0.1f, 0.0f, 0.0f});
        steps(1);
    }
    EXPECT_EQ(wallRecorder->triggersWith, std::vector<std::string>{"Sensor"});
    EXPECT_EQ(sensorRecorder->triggersWith, (std::vector<std::string>{"Wall", "Zone"}));
    EXPECT_EQ(carrierRecorder->triggersWith, (std::vector<std::string>{"Wall", "Zone"}));
    EXPECT_EQ(zoneRecorder->triggersWith, std::vector<std::string>{"Sensor"});
    for (auto* r : {wallRecorder, sensorRecorder, carrierRecorder, zoneRecorder})
        EXPECT_TRUE(r->contacts.empty());
    EXPECT_EQ(wall->transform().position(), Vec3(5.0f, 0.0f, 0.0f));
}

TEST_F(PhysicsTest, CallbacksMayHideDestroyOrReparentObjects) {
    GameObject* floor = ground();
    auto* floorRecorder = floor->addComponent<PhysicsRecorder>();
    GameObject* shelf = object("Shelf", {20.0f, 0.0f, 0.0f});
    std::vector<Rigidbody*> balls;
    for (int i = 0; i < 3; ++i) {
        // Two units apart the balls cannot touch one another, so their lists hold nothing but the
        // ground. They start 0.1 above rest and land together. The pointer to Ball1 stays in balls
        // after its destruction and must not be followed.
        balls.push_back(ball("Ball" + std::to_string(i), {float(i) * 2.0f, 0.6f, 0.0f}));
        balls.back()->gameObject().addComponent<PhysicsRecorder>();
    }
    // The floor's handler runs first (older collider) and deals with each ball it meets.
    floor->addComponent<OnContact>()->action = [&](const Contact& contact) {
        GameObject& other = *contact.otherObject;
        if (other.name() == "Ball0") other.setActive(false);
        if (other.name() == "Ball1") world().destroy(other);
        if (other.name() == "Ball2") other.transform().setParent(&shelf->transform());
    };
    steps(60);
    EXPECT_EQ(floorRecorder->contactsWith, (std::vector<std::string>{"Ball0", "Ball1", "Ball2"}));
    // The hidden ball missed its own call; the destroyed one still heard it this frame.
    EXPECT_TRUE(balls[0]->gameObject().getComponent<PhysicsRecorder>()->contacts.empty());
    // Re-parented in the middle of its own landing, this ball must go on as the same body: one
    // contact recorded, and it still settles at 0.5.
    Rigidbody* moved = balls[2];
    EXPECT_EQ(moved->gameObject().getComponent<PhysicsRecorder>()->contactsWith,
              std::vector<std::string>{"Ground"});
    EXPECT_EQ(moved->transform().parent(), &shelf->transform());
    EXPECT_NEAR(moved->transform().position().y, 0.5f, 0.02f);
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderItMayHit) {
    GameObject* target = object("Target", {0.0f, 0.0f, 5.0f});
    target->addComponent<BoxCollider>();
    GameObject* ghost = object("Ghost", {0.0f, 0.0f, 3.0f});
    ghost->setLayer(PhysicsWorld::kIgnoreRaycastLayer);
    ghost->addComponent<BoxCollider>();
    object("Sensor", {0.0f, 0.0f, 2.0f})->addComponent<BoxCollider>()->setTrigger(true);
    // The ray starts inside this one.
    object("Shell", {0.0f, 0.0f, 0.0f})->addComponent<SphereCollider>();
    // Colliders join the queries with a step, as the test on hidden bodies shows, so one runs
    // before casting.
    steps(1);
    struct Case {
        const char* what;
        // Need not have unit length: {0, 0, 2} must still report 4.5 world units, not 2.25.
        Vec3 direction;
        float maxDistance;
        // ~1u clears bit 0, the layer Target is on. Ghost stays unseen even with kAllLayers,
        // because raycasts skip its layer.
        uint32_t mask;
        bool includeTriggers;
        const char* hits;  // null for a miss
        // Measured to the near face: boxes of edge 1 centred at 5 and 2 are met at 4.5 and 1.5. A
        // limit of 4.4 therefore ends just short of Target.
        float distance;
    };
    const Case cases[] = {
        {"past ignored, trigger and enclosing", kForward, 10.0f, PhysicsWorld::kAllLayers, false,
         "Target", 4.5f},
        {"unlimited",
         {0.0f, 0.0f, 2.0f},
         Physics::kUnlimited,
         PhysicsWorld::kAllLayers,
         false,
         "Target",
         4.5f},
        {"stops short", kForward, 4.4f, PhysicsWorld::kAllLayers, false, nullptr, 0.0f},
        {"away", -kForward, 100.0f, PhysicsWorld::kAllLayers, false, nullptr, 0.0f},
        {"layer masked out", kForward, 10.0f, ~1u, false, nullptr, 0.0f},
        {"triggers asked for", kForward, 10.0f, PhysicsWorld::kAllLayers, true, "Sensor", 1.5f},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool found = Physics::raycast(*engine, Vec3(0.0f), c.direction, c.maxDistance, c.mask,
                                            hit, c.includeTriggers);
        ASSERT_EQ(found, c.hits != nullptr) << c.what;
        if (!found) continue;
        EXPECT_EQ(hit.collider->gameObject().name(), c.hits) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
        expectNear(hit.point, {0.0f, 0.0f, c.distance}, 1e-3f, c.what);
        expectNear(hit.normal, -kForward, 1e-3f, c.what);
    }
}

TEST_F(PhysicsTest, OverlapSphereHonoursTheLayerMaskInAStableOrder) {
    auto build = [&] {
        start();
        auto place = [&](const char* name, Vec3 position, int layer) {
            GameObject* o = object(name, position);
            o->setLayer(layer);
            return o->addComponent<SphereCollider>();
        };
        place("TieA", {0.0f, 2.0f, 0.0f}, 6)->setRadius(0.2f);
        place("Far", {2.5f, 0.0f, 0.0f}, 6)->setRadius(0.2f);
        place("Outside", {5.0f, 0.0f, 0.0f}, 6)->setRadius(0.2f);
        place("OtherLayer", {0.5f, 0.0f, 0.0f}, 0)->setRadius(0.2f);
        place("Sensor", {1.5f, 0.0f, 0.0f}, 6)->setTrigger(true);
        place("TieB", {0.0f, 0.0f, 2.0f}, 6)->setRadius(0.2f);
        place("Near", {1.0f, 0.0f, 0.0f}, 6)->setRadius(0.2f);
        GameObject* limb = object("Limb", {0.0f, -1.5f, 0.0f});
        limb->setLayer(6);
        limb->addComponent<CapsuleCollider>()->setRadius(0.1f);
        limb->addComponent<Rigidbody>()->setKinematic(true);
        steps(1);
    };
    build();
    // The masks are bits: 64 is 1 << 6 for layer 6, and the 1 used further down stands for layer
    // 0.
    const std::vector<std::string> solid =
        namesOf(Physics::overlapSphere(*engine, Vec3(0.0f), 3.0f, 64));
    // The centres are 1 unit away for Near, 1.5 for Sensor and Limb, 2 for TieA and TieB and 2.5
    // for Far. Equal distances come out in the order of creation.
    EXPECT_EQ(solid, (std::vector<std::string>{"Near", "Limb", "TieA", "TieB", "Far"}));
    EXPECT_EQ(namesOf(Physics::overlapSphere(*engine, Vec3(0.0f), 3.0f, 64, true)),
              (std::vector<std::string>{"Near", "Sensor", "Limb", "TieA", "TieB", "Far"}));
    EXPECT_EQ(namesOf(Physics::overlapSphere(*engine, Vec3(0.0f), 3.0f, 1)),
              std::vector<std::string>{"OtherLayer"});
    build();
    // A rebuilt scene may have its colliders at other addresses, so ties must not be settled by
    // pointer values. solid holds names, which outlive the first engine.
    EXPECT_EQ(namesOf(Physics::overlapSphere(*engine, Vec3(0.0f), 3.0f, 64)), solid);
}

// ---------------------------------------------------------------------------------------------
// Ragdolls

struct Bone {
    const char* name;
    // A parent has to stand earlier in the table, because buildRagdoll looks up objects[parent]
    // while it is still filling that list.
    int parent;   // index of the parent bone, -1 for the hip
    Vec3 joint;   // world position of the bone's origin, at its joint with the parent
    // Apart from the hip's, it lies half of length away from the origin. Its direction is also the
    // axis of a ConeTwistJoint, so it must not be zero for a bone that gets one: a zero vector
    // cannot be normalized.
    Vec3 centre;  // collider centre relative to the origin
    float radius;
    float length;
    CapsuleDirection direction;
    // True for the lower arms and lower legs, which get a HingeJoint; the other bones below the
    // hip get a ConeTwistJoint.
    bool hinge;
};

// A standing figure of 11 bones below `root`, all kinematic. Bodies are added leaves first, so
// their creation order is not the order of the hierarchy.
std::vector<Rigidbody*> buildRagdoll(World& world, Transform& root) {
    static const Bone bones[] = {
        {"Hip",
         -1,
         {0.0f, 1.0f, 0.0f},
         {0.0f, 0.0f, 0.0f},
         0.15f,
         0.4f,
         CapsuleDirection::X,
         false},
        {"Spine",
         0,
         {0.0f, 1.15f, 0.0f},
         {0.0f, 0.2f, 0.0f},
         0.15f,
         0.4f,
         CapsuleDirection::Y,
         false},
        {"Head",
         1,
         {0.0f, 1.55f, 0.0f},
         {0.0f, 0.12f, 0.0f},
         0.12f,
         0.24f,
         CapsuleDirection::Y,
         false},
        {"UpperArmL",
         1,
         {-0.2f, 1.45f, 0.0f},
         {-0.15f, 0.0f, 0.0f},
         0.07f,
         0.3f,
         CapsuleDirection::X,
         false},
        {"LowerArmL",
         3,
         {-0.5f, 1.45f, 0.0f},
         {-0.15f, 0.0f, 0.0f},
         0.06f,
         0.3f,
         CapsuleDirection::X,
         true},
        {"UpperArmR",
         1,
         {0.2f, 1.45f, 0.0f},
         {0.15f, 0.0f, 0.0f},
         0.07f,
         0.3f,
         CapsuleDirection::X,
         false},
        {"LowerArmR",
         5,
         {0.5f, 1.45f, 0.0f},
         {0.15f, 0.0f, 0.0f},
         0.06f,
         0.3f,
         CapsuleDirection::X,
         true},
        {"UpperLegL",
         0,
         {-0.1f, 0.9f, 0.0f},
         {0.0f, -0.2f, 0.0f},
         0.08f,
         0.4f,
         CapsuleDirection::Y,
         false},
        {"LowerLegL",
         7,
         {-0.1f, 0.5f, 0.0f},
         {0.0f, -0.22f, 0.0f},
         0.07f,
         0.44f,
         CapsuleDirection::Y,
         true},
        {"UpperLegR",
         0,
         {0.1f, 0.9f, 0.0f},
         {0.0f, -0.2f, 0.0f},
         0.08f,
         0.4f,
         CapsuleDirection::Y,
         false},
        {"LowerLegR",
         9,
         {0.1f, 0.5f, 0.0f},
         {0.0f, -0.22f, 0.0f},
         0.07f,
         0.44f,
         CapsuleDirection::Y,
         true},
    };
    constexpr size_t count = std::size(bones);
    std::vector<GameObject*> objects;
    for (const Bone& bone : bones) {
        Transform* parent = bone.parent < 0 ? &root : &objects[size_t(bone.parent)]->transform();
        GameObject* o = world.createObject(bone.name, parent);
        // The table is taken relative to root: with the enemy at x = 2, the hip's (0, 1, 0) lands
        // at (2, 1, 0).
        o->transform().setPosition(root.transformPoint(bone.joint));
        o->setLayer(6);
        auto* capsule = o->addComponent<CapsuleCollider>();
        capsule->setCenter(bone.centre);
        capsule->setRadius(bone.radius);
        capsule->setHeight(bone.length);
        capsule->setDirection(bone.direction);
        objects.push_back(o);
    }
    std::vector<Rigidbody*> bodies(count);
    // The comparison comes before the decrement, so the body sees 10 down to 0. The unsigned i
    // wraps when the loop ends, after its last use.
    for (size_t i = count; i-- > 0;) {
        bodies[i] = objects[i]->addComponent<Rigidbody>();
        bodies[i]->setKinematic(true);
        bodies[i]->setMass(i == 0 ? 3.0f : 1.5f);
    }
    // Starts at 1 because the hip has no parent to be joined to. The bodies all exist by now, so a
    // joint can name its parent's body although that one was created after its own.
    for (size_t i = 1; i < count; ++i) {
        const Bone& bone = bones[i];
        Joint* joint = nullptr;
        if (bone.hinge) {
            auto* hinge = objects[i]->addComponent<HingeJoint>();
            hinge->setAxis(kForward);
            // The pose as built is angle 0 and one end of the range, so elbows and knees bend one
            // way, up to 120 degrees, in the plane of the standing figure.
            hinge->setLimits(true, -120.0f, 0.0f);
            joint = hinge;
        } else {
            auto* cone = objects[i]->addComponent<ConeTwistJoint>();
            cone->setAxis(glm::normalize(bone.centre));
            joint = cone;
        }
        joint->setConnectedBody(bodies[size_t(bone.parent)]);
    }
    return bodies;
}

TEST_F(PhysicsTest, RagdollReleasedUnderAnExplosionStaysJointed) {
    ground();
    GameObject* enemy = object("Enemy", {0.0f, 0.0f, 0.0f});
    std::vector<Rigidbody*> bones = buildRagdoll(world(), enemy->transform());
    auto boneDistances = [&] {
        std::vector<float> out;
        // The hip carries no joint and is skipped, hence 10 distances for 11 bones. They come in
        // table order, so index k means the same joint in rest and in now.
        for (Rigidbody* b : bones)
            if (Joint* j = b->gameObject().getComponent<Joint>())
                out.push_back(glm::length(b->position() - j->connectedBody()->position()));
        return out;
    };
    const std::vector<float> rest = boneDistances();
    ASSERT_EQ(rest.size(), 10u);

    // Kinematic while animated: the figure walks with its root.
    for (int i = 0; i < 20; ++i) {
        // 20 moves of 0.05 take the root to z = 1. The bones are its descendants, so their
        // kinematic bodies have to arrive there too.
        enemy->transform().translate({0.0f, 0.0f, 0.05f});
        steps(1);
    }
    EXPECT_NEAR(bones[0]->position().z, 1.0f, 1e-5f);
    EXPECT_NEAR(bones[0]->position().y, 1.0f, 1e-5f);

    // The blast is 0.8 below and 1 behind the hip, about 1.28 away, so it pushes up and towards
    // +Z. With a falloff over 4 units, 1500 becomes about 1020 on the hip; one step at mass 3
    // makes that some 6.8 units per second, before the joints share it out.
    const Vec3 blast = bones[0]->position() + Vec3(0.0f, -0.8f, -1.0f);
    for (Rigidbody* b : bones) {
        // Has to come before the force, because a kinematic body ignores it.
        b->setKinematic(false);
        b->addExplosionForce(1500.0f, blast, 4.0f, 1.0f, ForceMode::Force);
    }
    float highest = 0.0f;
    for (int i = 0; i < 150; ++i) {
        // Distances are compared after every single step, so a joint that stretches and later
        // recovers fails too.
        steps(1);
        highest = std::max(highest, bones[0]->position().y);
        const std::vector<float> now = boneDistances();
        for (size_t k = 0; k < now.size(); ++k)
            ASSERT_NEAR(now[k], rest[k], 0.05f) << "joint " << k << " at step " << i;
    }
    EXPECT_GT(highest, 1.5f);                 // thrown up
    EXPECT_GT(bones[0]->position().z, 2.0f);  // and away from the blast
    EXPECT_LT(bones[0]->position().y, 0.5f);  // then down on the ground
    // The transforms follow the bodies, children after their parents.
    for (Rigidbody* b : bones)
        expectNear(b->transform().position(), b->position(), 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// Determinism, settings and content

TEST_F(PhysicsTest, SameSceneSteppedTheSameWayGivesTheSamePoses) {
    auto run = [&] {
        start();
        ground();
        GameObject* enemy = object("Enemy", {2.0f, 0.0f, 0.0f});
        std::vector<Rigidbody*> bodies = buildRagdoll(world(), enemy->transform());
        for (Rigidbody* b : bodies)
            b->setKinematic(false);
        // A pile of 40 balls gives many contacts at once, and their combined result can depend on
        // the order in which they are handled. Equal poses need that order to repeat as well.
        for (int i = 0; i < 40; ++i)
            bodies.push_back(ball(
                "Ball", {float(i % 5) * 0.3f, 1.0f + float(i) * 0.5f, 0.1f * float(i % 3)}, 0.2f));
        steps(200);
        std::vector<float> poses;
        for (Rigidbody* b : bodies) {
            const Vec3 p = b->transform().position();
            const Quat r = b->transform().rotation();
            // Seven numbers for each of 51 bodies, compared below without a tolerance, so even a
            // rounding difference between the runs fails.
            poses.insert(poses.end(), {p.x, p.y, p.z, r.w, r.x, r.y, r.z});
        }
        return poses;
    };
    const std::vector<float> first = run();
    EXPECT_EQ(run(), first);
}

TEST_F(PhysicsTest, LayerMatrixFromSettingsDecidesWhatCollides) {
    TempDir dir;
    const fs::path file = dir.path() / PhysicsSettings::kContentFile;
    fs::create_directories(file.parent_path());
    // Opening truncates the file, so a call replaces the previous text. The temporary stream
    // closes at the end of the statement, which gets the text written before fromContent reads it.
    auto write = [&](const std::string& text) { std::ofstream(file) << text; };

    std::string error;
    // The folder exists but the file does not, which must give a world with default settings and
    // not an error.
    auto absent = PhysicsWorld::fromContent(dir.path(), error);
    ASSERT_TRUE(absent) << error;
    EXPECT_TRUE(absent->settings().layersCollide(8, 9));
    absent.reset();

    write(
        "{ // ghosts pass through the ground\n \"ignoredLayerPairs\": [[9, 8]],\n"
        " \"gravity\": [0, -5, 0] }");
    auto loaded = PhysicsWorld::fromContent(dir.path(), error);
    ASSERT_TRUE(loaded) << error;
    // The file lists the pair as [9, 8]. It has to hold in both orders, while layer 8 still
    // collides with itself. The comment inside the JSON text must be accepted too.
    EXPECT_FALSE(loaded->settings().layersCollide(8, 9));
    EXPECT_FALSE(loaded->settings().layersCollide(9, 8));
    EXPECT_TRUE(loaded->settings().layersCollide(8, 8));
    // start() takes the settings by value and builds the world that is simulated, so the loaded
    // one can go before the scene is made.
    start(loaded->settings());
    loaded.reset();
    ground(8);
    Rigidbody* ghost = ball("Ghost", {0.0f, 1.0f, 0.0f});
    ghost->gameObject().setLayer(9);
    Rigidbody* solid = ball("Solid", {3.0f, 1.0f, 0.0f});
    // 50 steps at gravity 5 fall 5 · 0.0004 · 1275 = 2.55 units, which takes the ghost from 1 to
    // -1.55, through the ground on layer 8. Solid is on neither layer of the pair and is stopped.
    steps(50);
    EXPECT_LT(ghost->transform().position().y, -1.0f);
    EXPECT_NEAR(ghost->velocity().y, -5.0f * kStep * 50, 1e-3f);
    EXPECT_NEAR(solid->transform().position().y, 0.5f, 0.02f);

    struct Broken {
        const char* text;
        const char* error;
    };
    const std::string name = file.string();
    // A failed load returns null and an error made of the file's path and the place of the bad
    // value: /ignoredLayerPairs/1/1 is the 32, second number of the second pair. The range check
    // names the layers 0 to 31.
    const Broken broken[] = {
        {"[1, 2]", ": expected object, got array"},
        {"{\"gravity\": [0, \"down\", 0]}", ": /gravity: expected array of 3 numbers, got array"},
        {"{\"ignoredLayerPairs\": [[1, 2], [3, 32]]}",
         ": /ignoredLayerPairs/1/1: must be from 0 to 31, got 32"},
        {"{\"ignoredLayerPairs\": [[1]]}", ": /ignoredLayerPairs/0: expected 2 items, got [1]"},
        {"{\"gravty\": [0, -9, 0]}",
         ": /gravty: unknown setting (expected \"gravity\" or \"ignoredLayerPairs\")"},
    };
    for (const Broken& b : broken) {
        write(b.text);
        EXPECT_FALSE(PhysicsWorld::fromContent(dir.path(), error)) << b.text;
        EXPECT_EQ(error, name + b.error);
    }
    write("{\"gravity\": [0, -9, 0]");
    EXPECT_FALSE(PhysicsWorld::fromContent(dir.path(), error));
    // The rest of this message is the parser's own wording, so the beginning alone is compared:
    // rfind with position 0 can match nothing but a prefix.
    EXPECT_EQ(error.rfind(name + ": parse error at line 1", 0), 0u) << error;
}

TEST_F(PhysicsTest, SceneFromContentWithBodiesTriggersAndARagdoll) {
    TempDir dir;
    fs::create_directories(dir.path() / "scenes");
    fs::create_directories(dir.path() / "prefabs");
    // A figure of three bodies, in which the leg and the arm refer to the hip's Rigidbody by name.
    // direction is written once as a word and once as a number; the empty error list at the end
    // needs both forms to be read.
    std::ofstream(dir.path() / "prefabs" / "figure.json") << R"({
      "name": "Figure", "layer": 6,
      "children": [
        { "name": "Hip", "layer": 6, "position": [0, 1, 0], "components": [
            { "type": "Rigidbody", "mass": 3, "isKinematic": true },
            { "type": "CapsuleCollider", "radius": 0.15, "height": 0.4, "direction": "X" } ],
          "children": [
            { "name": "Leg", "layer": 6, "position": [0, -0.1, 0], "components": [
                { "type": "Rigidbody", "mass": 1.5, "isKinematic": true },
                { "type": "CapsuleCollider", "radius": 0.08, "height": 0.6,
                  "center": [0, -0.3, 0] },
                { "type": "ConeTwistJoint", "connectedBody": "#Hip:Rigidbody",
                  "axis": [0, -1, 0], "swing1Limit": 30, "swing2Limit": 30 } ] },
            { "name": "Arm", "layer": 6, "position": [0.2, 0.4, 0], "components": [
                { "type": "Rigidbody", "isKinematic": true },
                { "type": "CapsuleCollider", "radius": 0.06, "height": 0.5,
                  "center": [0.25, 0, 0], "direction": 0 },
                { "type": "HingeJoint", "connectedBody": "#Hip:Rigidbody",
                  "axis": [0, 0, 1], "useLimits": true, "lowerLimit": -90,
                  "upperLimit": 90 } ] } ] } ] })";
    // Laid out along +Z: bomb at 0, coin at 3, figure at 6. At height 0.3 with radius 0.2 the bomb
    // clears the ground by 0.1, overlaps the coin on its way and is high enough to meet the lower
    // end of the leg.
    std::ofstream(dir.path() / "scenes" / "arena.json") << R"({
      "children": [
        { "name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
          "components": [ { "type": "BoxCollider", "size": [40, 1, 40] } ] },
        { "name": "Coin", "position": [0, 0.5, 3],
          "components": [ { "type": "SphereCollider", "isTrigger": true, "radius": 0.3 },
                          { "type": "PhysicsRecorder" } ] },
        { "name": "Bomb", "position": [0, 0.3, 0],
          "components": [
            { "type": "Rigidbody", "mass": 2, "useGravity": false, "drag": 0,
              "constraints": ["FreezePositionY", "FreezeRotation"] },
            { "type": "SphereCollider", "radius": 0.2 },
            { "type": "PhysicsRecorder" } ] },
        { "template": "prefabs/figure.json", "name": "Enemy", "position": [0, 0, 6] } ] })";
    ContentLibrary library(world(), dir.path());
    engine->scenes().setSource(&library);
    std::string error;
    ASSERT_TRUE(engine->scenes().loadNow("arena", error)) << error;

    GameObject* bomb = world().findObject("Bomb");
    ASSERT_NE(bomb, nullptr);
    Rigidbody* bombBody = bomb->getComponent<Rigidbody>();
    EXPECT_EQ(bombBody->constraints(),
              RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
    steps(1);
    // 8 units per second would cover 9.6 units in the 60 steps, enough to cross the coin and reach
    // the leg just before z = 6.
    bombBody->setVelocity({0.0f, 3.0f, 8.0f});  // the frozen axis keeps it level
    steps(60);
    EXPECT_EQ(world().findObject("Coin")->getComponent<PhysicsRecorder>()->triggersWith,
              std::vector<std::string>{"Bomb"});
    // The coin is a trigger, so it appears in no contact list, and the missing Ground entry
    // confirms that the bomb stayed off the floor.
    EXPECT_EQ(bomb->getComponent<PhysicsRecorder>()->contactsWith, std::vector<std::string>{"Leg"});
    EXPECT_NEAR(bomb->transform().position().y, 0.3f, 1e-4f);

    GameObject* enemy = world().findObject("Enemy");
    ASSERT_NE(enemy, nullptr);
    // The order is hip, leg, arm, as in the file, so parts[0] and parts[1] are the two bodies of
    // the cone joint whose length is compared below.
    std::vector<Rigidbody*> parts = enemy->getComponentsInChildren<Rigidbody>();
    ASSERT_EQ(parts.size(), 3u);
    for (Rigidbody* part : parts)
        part->setKinematic(false);
    const float legToHip = glm::length(parts[1]->position() - parts[0]->position());
    steps(100);
    EXPECT_LT(parts[0]->position().y, 0.5f);  // fallen
    EXPECT_NEAR(glm::length(parts[1]->position() - parts[0]->position()), legToHip, 0.05f);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
