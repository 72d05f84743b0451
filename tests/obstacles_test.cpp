/*
 * Tests for the obstacle scripts of the racing levels and for the script that shows one variant of
 * an obstacle group. Each test builds a small scene in code, sets the script's public fields,
 * advances the game with step() or wait(), then reads back transforms, flags and component state.
 * Fields are set before the first step after the script is added, because that step already acts
 * on them. Timed behaviour is checked from both sides: once shortly before the moment it is due
 * and once shortly after. Distances are mostly checked as speed times kFrame, so they depend on a
 * step lasting exactly that long.
 */
#include "engine/physics/physics.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/slider.h"
#include "game_test_fixture.h"
#include "level_objects/obstacle_group.h"
#include "level_objects/racing/balls.h"
#include "level_objects/racing/drop_stones.h"
#include "level_objects/racing/gloves_obs.h"
#include "level_objects/racing/laser.h"
#include "level_objects/racing/punch.h"
#include "level_objects/racing/slider_script.h"
#include "level_objects/racing/square_move_obs.h"
#include "level_objects/racing/stick_obs.h"
#include "level_objects/racing/stoneobs.h"
#include "level_objects/racing/threadmill.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

// Length in seconds that the tests count for one step(). A speed of 5 units a second therefore
// gives 5 / 60, about 0.083 units a step.
constexpr float kFrame = 1.0f / 60.0f;

class ObstaclesTest : public GameTest {
  protected:
    // Physics is added in the constructor so that colliders, ray queries and rigid bodies work
    // from the first step of every test.
    ObstaclesTest() { engine.addSystem(std::make_unique<engine::PhysicsWorld>()); }

    // The position is set after parenting and through setPosition, not setLocalPosition as the
    // stone test uses for its children. Names need not be unique: several tests create many
    // objects with the same one.
    engine::GameObject* at(const char* name, engine::Vec3 position,
                           engine::GameObject* parent = nullptr) {
        engine::GameObject* object =
            world().createObject(name, parent ? &parent->transform() : nullptr);
        object->transform().setPosition(position);
        return object;
    }
    // Heading in degrees taken from the forward vector: 0 along +Z, 90 along +X. atan2 keeps it
    // within -180 to 180, so a half turn may read as either sign and has to be compared by
    // absolute value.
    static float yaw(const engine::Transform& t) {
        const engine::Vec3 f = t.forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }
};

// One row of the group test. The lengths of shownA and shownB also decide how many children are
// created under each parent, and each entry is the active state expected of the child at that
// index.
struct GroupCase {
    ObstacleGroup::Type type;
    int32_t count;
    std::vector<bool> shownA;
    std::vector<bool> shownB;
};

TEST_F(ObstaclesTest, GroupShowsTheFirstCountOfTheChosenVariant) {
    using Type = ObstacleGroup::Type;
    // The rows cover a count below the number of children, one above it (5 with two children shows
    // both) and zero, which hides everything. In each row the variant not chosen must be hidden
    // completely.
    for (const GroupCase& c : {GroupCase{Type::B, 2, {false, false}, {true, true, false}},
                               GroupCase{Type::A, 1, {true, false}, {false, false, false}},
                               GroupCase{Type::A, 5, {true, true}, {false, false, false}},
                               GroupCase{Type::B, 0, {false, false}, {false, false, false}}}) {
        engine::GameObject* root = world().createObject("Group");
        engine::GameObject* a = world().createObject("A", &root->transform());
        engine::GameObject* b = world().createObject("B", &root->transform());
        std::vector<engine::GameObject*> as, bs;
        for (size_t i = 0; i < c.shownA.size(); ++i)
            as.push_back(world().createObject("a", &a->transform()));
        for (size_t i = 0; i < c.shownB.size(); ++i)
            bs.push_back(world().createObject("b", &b->transform()));
        auto* group = root->addComponent<ObstacleGroup>();
        group->type = c.type;
        group->count = c.count;
        group->typeAParent = a;
        group->typeBParent = b;
        step();
        for (size_t i = 0; i < as.size(); ++i)
            EXPECT_EQ(as[i]->activeSelf(), c.shownA[i]) << "A " << i << " count " << c.count;
        for (size_t i = 0; i < bs.size(); ++i)
            EXPECT_EQ(bs[i]->activeSelf(), c.shownB[i]) << "B " << i << " count " << c.count;
    }
}

// Eases to a yaw of -90, spins at -60 degrees a second for 1.5 + 0.5 seconds, then eases to
// -180.
TEST_F(ObstaclesTest, ArmEasesToEachQuarterTurnAndSpinsBetween) {
    auto* arm = at("Arm", {0, 0, 0})->addComponent<Racing::glovesObs>();
    float t = 0.0f;
    // The limit of 5 seconds turns an arm that never arrives into a failed assertion instead of an
    // endless loop.
    while (arm->rotate && t < 5.0f) {
        step();
        t += kFrame;
    }
    ASSERT_FALSE(arm->rotate) << "never arrived";
    EXPECT_NEAR(yaw(arm->transform()), -90.0f, 1.0f);
    EXPECT_TRUE(arm->handleScale);
    // Easing by 3 x frame time of what is left: about 2 seconds to come within a degree.
    EXPECT_GT(t, 1.2f);
    EXPECT_LT(t, 2.5f);

    const float before = yaw(arm->transform());
    wait(1.0f);
    // One second of spin takes the yaw from about -90 to about -150, which stays clear of the wrap
    // at -180, so a plain subtraction is valid. The tolerance is one and a half frames of turning
    // at one degree a frame.
    EXPECT_NEAR(yaw(arm->transform()), before - 60.0f, 1.5f);
    EXPECT_TRUE(arm->handleScale);
    // 1.6 seconds into the spin, just past its first phase of 1.5 seconds, so handleScale has
    // dropped.
    wait(0.6f);
    EXPECT_FALSE(arm->handleScale);
    // 2.05 seconds into the spin, just past both phases, so the arm is easing again, now towards
    // the next quarter turn.
    wait(0.45f);
    EXPECT_TRUE(arm->rotate);
    EXPECT_EQ(arm->targetYaw(), -180);
    for (t = 0.0f; arm->rotate && t < 5.0f; t += kFrame)
        step();
    EXPECT_NEAR(std::abs(yaw(arm->transform())), 180.0f, 1.0f);
}

TEST_F(ObstaclesTest, LaserShuttlesAndItsBeamEndsWhereItHits) {
    engine::GameObject* wall = at("Wall", {0, 1, 10});
    // The box is one unit thick and centred on z = 10, so its near face lies at z = 9.5, where the
    // beam has to end.
    wall->addComponent<engine::BoxCollider>()->setSize({4, 4, 1});
    // Queries see the wall once a physics step has taken it in.
    step();
    step();
    engine::GameObject* start = at("Start", {0, 1, 0});
    engine::GameObject* last = at("Last", {0, 1, 1});
    engine::GameObject* emitter = at("Emitter", {0, 1, 0});
    emitter->transform().setEulerAngles({0, 90, 0});  // right axis is world -Z
    auto* beam = emitter->addComponent<engine::LineRenderer>();
    auto* laser = emitter->addComponent<Racing::laser>();
    laser->startPos = start;
    laser->LastPos = last;
    laser->rayPos = emitter;
    // Left is the opposite of the right axis. With the emitter turned by 90 degrees that is world
    // +Z, straight at the wall.
    laser->directions = Racing::laser::Directions::Left;  // world +Z
    step();
    EXPECT_NEAR(glm::distance(laser->beamDirection(), engine::Vec3(0, 0, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(beam->position(1).z, 9.5f, 1e-3f);
    EXPECT_NEAR(glm::distance(beam->position(0), emitter->transform().position()), 0.0f, 1e-5f);

    // The first leg goes to LastPos at 5 units a second; exactly 0.1 short does not flip.
    emitter->transform().setPosition({0, 1, 0.9f});
    // With no speed the script cannot move the emitter, so the distance to LastPos stays exactly
    // as placed: 0.1 from z = 0.9, then 0.05 from z = 0.95, which is near enough to turn round.
    laser->speed = 0.0f;
    step();
    EXPECT_FALSE(laser->returning());
    emitter->transform().setPosition({0, 1, 0.95f});
    step();
    EXPECT_TRUE(laser->returning());
    laser->speed = 5.0f;
    step();
    // With speed back, one step after the turn covers 5 / 60 towards the start: 0.95 - 0.083 =
    // 0.867.
    EXPECT_NEAR(emitter->transform().position().z, 0.95f - 5.0f * kFrame, 1e-4f);

    // A beam that meets nothing keeps its last points.
    world().destroy(*wall);
    step();
    // The end point is recorded after one step without the wall, so the comparison covers a step
    // in which the ray had nothing to hit. Equality is exact because the point must not be
    // rewritten at all.
    const engine::Vec3 end = beam->position(1);
    step();
    EXPECT_EQ(beam->position(1), end);
}

TEST_F(ObstaclesTest, LaserBeamsAlongItsOwnAxes) {
    using Directions = Racing::laser::Directions;
    // Expected world directions for an emitter with a yaw of 90 degrees. Up and Down are unchanged
    // by that turn, while the other three are rotated with the emitter.
    const std::pair<Directions, engine::Vec3> cases[] = {
        {Directions::Up, {0, 1, 0}},    {Directions::Forward, {1, 0, 0}},
        {Directions::Down, {0, -1, 0}}, {Directions::Right, {0, 0, -1}},
        {Directions::Left, {0, 0, 1}},
    };
    for (const auto& [direction, expected] : cases) {
        engine::GameObject* emitter = at("Emitter", {0, 1, 0});
        emitter->transform().setEulerAngles({0, 90, 0});  // forward is world +X, right is -Z
        auto* laser = emitter->addComponent<Racing::laser>();
        laser->directions = direction;
        step();
        EXPECT_NEAR(glm::distance(laser->beamDirection(), expected), 0.0f, 1e-5f) << int(direction);
    }
}

TEST_F(ObstaclesTest, SquareMoverRunsItsWaypointsInOrderAndRestsAFrameAtTheEnd) {
    engine::GameObject* ways = at("Ways", {0, 0, 0});
    // Three corners of a unit square; the mover starts on the fourth, at the origin. Children are
    // created in the order they must be visited.
    for (engine::Vec3 p : {engine::Vec3(1, 0, 0), engine::Vec3(1, 0, 1), engine::Vec3(0, 0, 1)})
        at("Way", p, ways);
    engine::GameObject* mover = at("Mover", {0, 0, 0});
    auto* square = mover->addComponent<Racing::squareMoveObs>();
    square->pathWays = ways;
    std::vector<int32_t> order;
    std::vector<float> speeds;
    engine::Vec3 last = mover->transform().position();
    int idleFrames = 0;
    for (int frame = 0; frame < 300; ++frame) {
        step();
        // Records the index only when it changes, so order holds the sequence of targets however
        // many frames each leg takes.
        if (order.empty() || order.back() != square->nextWaypoint()) {
            order.push_back(square->nextWaypoint());
            speeds.push_back(square->moveSpeed);
        }
        // Counts frames where the target is waypoint 0 but the mover stood still. The opening
        // frame does not count, since a fresh mover already moves on its first step, so a hit
        // comes from the rest after a finished round.
        if (square->nextWaypoint() == 0 && mover->transform().position() == last) ++idleFrames;
        last = mover->transform().position();
    }
    // Must stay an assertion: the next check reads six elements from the start of order.
    ASSERT_GE(order.size(), 6u);
    // Index 3 is one past the last of the three waypoints. It is visible for a while before the
    // mover wraps to 0 and begins the next round.
    EXPECT_EQ(std::vector<int32_t>(order.begin(), order.begin() + 6),
              (std::vector<int32_t>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(square->pathWayList.size(), 3u);
    EXPECT_GE(idleFrames, 1);

    // 5 units a second towards waypoints 0 and 1, 10 towards the others.
    engine::GameObject* mover2 = at("Mover2", {0, 0, 0});
    auto* fresh = mover2->addComponent<Racing::squareMoveObs>();
    fresh->pathWays = ways;
    step();
    EXPECT_NEAR(mover2->transform().position().x, 5.0f * kFrame, 1e-4f);
    EXPECT_FLOAT_EQ(fresh->moveSpeed, 5.0f);

    // No waypoints: stays put with its index held at 0.
    auto* lone = at("Lone", {3, 0, 3})->addComponent<Racing::squareMoveObs>();
    lone->pathWays = at("Empty", {0, 0, 0});
    wait(0.2f);
    EXPECT_EQ(lone->transform().position(), engine::Vec3(3, 0, 3));
    EXPECT_EQ(lone->nextWaypoint(), 0);
}

TEST_F(ObstaclesTest, StickShuttlesFirstToItsStartAndPunchSpins) {
    auto* stick = at("Stick", {0, 0, 0})->addComponent<Racing::stickObs>();
    stick->startPos = at("Start", {-1, 0, 0});
    stick->lastPos = at("Last", {1, 0, 0});
    step();
    // The negative sign proves that the first leg goes to startPos, not lastPos: 3 / 60 = 0.05 to
    // the left.
    EXPECT_NEAR(stick->transform().position().x, -3.0f * kFrame, 1e-4f);
    wait(0.4f);  // at the start after a third of a second, heading for the last point
    const float x = stick->transform().position().x;
    step();
    EXPECT_NEAR(stick->transform().position().x, x + 3.0f * kFrame, 1e-4f);

    auto* spinner = at("Punch", {0, 0, 0})->addComponent<Racing::punch>();
    step();
    // Together with the step before it this makes half a second, so -70 degrees means 140 a
    // second. One frame turns about 2.3 degrees, so a single frame too many would break the
    // tolerance of 1.
    wait(0.5f - kFrame);
    EXPECT_NEAR(yaw(spinner->transform()), -70.0f, 1.0f);
}

TEST_F(ObstaclesTest, TreadmillScrollsItsTexture) {
    engine::GameObject* belt = at("Belt", {0, 0, 0});
    auto* renderer = belt->addComponent<engine::MeshRenderer>();
    renderer->setMaterial(std::make_shared<engine::Material>());
    belt->addComponent<Racing::threadmill>();
    wait(1.0f);
    // The x offset is a fixed value, while y scrolls by -0.2 a second. The tolerance on y allows
    // for one frame of scrolling, about 0.0033.
    EXPECT_FLOAT_EQ(renderer->textureOffset().x, 0.24f);
    EXPECT_NEAR(renderer->textureOffset().y, -0.2f, 0.005f);
}

// Stones drop one by one, in child order, waitTime (plus a frame) apart once the cascade is
// started, each down to its height and back up, then switched off for good.
TEST_F(ObstaclesTest, StoneCascadeDropsEachStoneOnceInChildOrder) {
    engine::GameObject* cascade = at("Cascade", {0, 5, 0});
    std::vector<Racing::DropStones*> stones;
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* stone = world().createObject("Stone", &cascade->transform());
        stone->transform().setLocalPosition({float(i), 0, 0});
        auto* drop = stone->addComponent<Racing::DropStones>();
        drop->valueY = -4.0f;
        // Stones start switched off; the driver on the parent enables them one at a time.
        drop->setEnabled(false);
        stones.push_back(drop);
    }
    auto* driver = cascade->addComponent<Racing::stoneobs>();
    wait(0.5f);
    EXPECT_FALSE(stones[0]->enabled());  // not started yet

    // Started by operation name here, while the end of the test calls TurnOnBool directly.
    ASSERT_TRUE(driver->invokeOperation("TurnOnBool"));
    wait(0.15f);
    EXPECT_FALSE(stones[0]->enabled());
    // 0.25 seconds after the start: the first stone is on and the second still waits for its own
    // turn.
    wait(0.1f);
    EXPECT_TRUE(stones[0]->enabled());
    EXPECT_FALSE(stones[1]->enabled());
    wait(0.25f);
    EXPECT_TRUE(stones[1]->enabled());
    EXPECT_LT(stones[0]->transform().localPosition().y, -1.0f);  // on its way down
    wait(1.5f);
    EXPECT_EQ(driver->childNo, 3);
    EXPECT_EQ(countLines("Hello"), 3);
    for (Racing::DropStones* stone : stones) {
        EXPECT_FALSE(stone->enabled());
        // Heights are local, so 0 is where the stone began, although the cascade itself stands at
        // y = 5.
        EXPECT_NEAR(stone->transform().localPosition().y, 0.0f, 0.1f);
    }

    // Down at its speed, back up at twice it.
    engine::GameObject* lone = at("LoneStone", {0, 5, 0});
    auto* single = lone->addComponent<Racing::DropStones>();
    single->valueY = -4.0f;
    // One step runs before the first height is read, so the difference measures a full frame of
    // falling.
    step();
    float y = lone->transform().localPosition().y;
    step();
    const float down = y - lone->transform().localPosition().y;
    for (int frame = 0; single->fallingDown(); ++frame) {
        ASSERT_LT(frame, 120);
        step();
    }
    // Read again once the stone has turned, so the next step is purely upwards.
    y = lone->transform().localPosition().y;
    step();
    EXPECT_NEAR(lone->transform().localPosition().y - y, 2.0f * down, 1e-4f);

    // A moved parent does not keep a stone from rising back: both tests are local.
    engine::GameObject* moving = at("Moving", {0, 0, 0});
    engine::GameObject* stone = world().createObject("Stone", &moving->transform());
    auto* drop = stone->addComponent<Racing::DropStones>();
    drop->valueY = -2.0f;
    step();
    // The parent is moved and tilted in the middle of the fall. In world space the stone would no
    // longer pass its original heights, so it can only finish and switch itself off if it compares
    // local ones.
    moving->transform().setPosition({30, 7, -4});
    moving->transform().setEulerAngles({0, 45, 30});
    wait(1.0f);
    EXPECT_FALSE(drop->enabled());

    // Already past its last child: nothing after TurnOnBool.
    driver->TurnOnBool();
    wait(0.5f);
    EXPECT_EQ(driver->childNo, 3);
    EXPECT_EQ(countLines("Hello"), 3);
}

TEST_F(ObstaclesTest, SliderShowsHowFarThePlayerHasComeBetweenThePlatforms) {
    engine::GameObject* bar = at("Bar", {0, 0, 0});
    auto* slider = bar->addComponent<engine::UiSlider>();
    // Set to true on purpose: the script has to clear it, or fractions such as 26.25 below could
    // not be shown.
    slider->wholeNumbers = true;
    auto* progress = bar->addComponent<Racing::SliderScript>();
    progress->PlatformA = at("A", {0, 0, 0});
    progress->PlatformB = at("B", {0, 0, 40});
    progress->Player = at("Vehicle", {0, 0, 10});
    step();
    // The bar takes over the name of the object it follows.
    EXPECT_EQ(bar->name(), "Vehicle");
    EXPECT_FLOAT_EQ(slider->maxValue, 100.0f);
    EXPECT_FALSE(slider->wholeNumbers);
    EXPECT_FLOAT_EQ(progress->platformDistance, 40.0f);
    // 10 of 40 units is a quarter of the way, or 25 on a scale of 100.
    EXPECT_FLOAT_EQ(slider->value, 25.0f);
    progress->Player->transform().setPosition({0, 0, 10.5f});
    step();
    EXPECT_FLOAT_EQ(slider->value, 26.25f);
    // Platforms in one place leave nothing to show.
    progress->PlatformB->transform().setPosition({0, 0, 0});
    step();
    // With both platforms in one place the distance is 0, and dividing by it would give no usable
    // number. The value must be exactly 0.
    EXPECT_EQ(slider->value, 0.0f);
}

// The controller ball takes a random colour and lets things through for its first second; it
// catches bodies tagged "enemy" only. The other kind sinks 0.7 s after a "Player" or "AI" touch.
TEST_F(ObstaclesTest, BallsReactOnlyToTheirOwnTags) {
    engine::GameObject* ball = at("Ball", {0, 0.5f, 0});
    auto* box = ball->addComponent<engine::BoxCollider>();
    engine::GameObject* look = world().createObject("Look", &ball->transform());
    auto* renderer = look->addComponent<engine::MeshRenderer>();
    renderer->setMaterial(std::make_shared<engine::Material>());
    auto* controller = ball->addComponent<Racing::balls>();
    step();
    EXPECT_TRUE(box->isTrigger());
    EXPECT_EQ(renderer->color().a, 1.0f);
    // Alpha is 1 in both colours, so this can only pass if red, green or blue has moved away from
    // white.
    EXPECT_NE(renderer->color(), engine::Color(1.0f));
    wait(1.05f);
    EXPECT_FALSE(box->isTrigger());

    // Delivers a contact to the ball by hand. The other object stands at x = 50, far from both
    // balls, so no real collision interferes, and gravity is off so that any speed comes from the
    // ball. Returns the body, or null when withBody is false.
    auto contactWith = [&](Racing::balls& target, const char* tag, bool withBody) {
        engine::GameObject* other = at(tag, {50, 0, 0});
        other->setTag(tag);
        auto* collider = other->addComponent<engine::SphereCollider>();
        engine::Rigidbody* body = withBody ? other->addComponent<engine::Rigidbody>() : nullptr;
        if (body) body->setUseGravity(false);
        step();
        engine::Contact contact;
        contact.otherCollider = collider;
        contact.otherBody = body;
        contact.otherObject = other;
        target.onContactBegin(contact);
        return body;
    };
    engine::Rigidbody* enemyBody = contactWith(*controller, "enemy", true);
    // While a body is held it is kinematic and the ball is a trigger again. About half a second
    // later it is let go with a strong downward push.
    EXPECT_TRUE(enemyBody->isKinematic());
    EXPECT_TRUE(box->isTrigger());
    wait(0.55f);
    EXPECT_FALSE(enemyBody->isKinematic());
    EXPECT_LT(enemyBody->velocity().y, -100.0f);  // an impulse of 150 on a body of mass 1
    // Tags are case sensitive: "Enemy" is not "enemy", so this body is left alone.
    engine::Rigidbody* upper = contactWith(*controller, "Enemy", true);
    EXPECT_FALSE(upper->isKinematic());

    engine::GameObject* sinker = at("Sinker", {5, 0.5f, 0});
    auto* sinking = sinker->addComponent<Racing::balls>();
    sinking->controller = false;
    step();
    for (const char* tag : {"enemy", "Obstacle"})
        contactWith(*sinking, tag, true);
    // Longer than the 0.7 second delay, so a sink wrongly started by either tag would have shown
    // by now.
    wait(1.0f);
    EXPECT_FLOAT_EQ(sinker->transform().localPosition().y, 0.5f);
    // No rigid body this time: the tag alone is enough to start the sink.
    contactWith(*sinking, "AI", false);
    wait(0.6f);
    EXPECT_FLOAT_EQ(sinker->transform().localPosition().y, 0.5f);
    wait(0.15f);
    // Exact equality, since the ball jumps straight to kSunkHeight and keeps its x and z.
    EXPECT_EQ(sinker->transform().localPosition(), engine::Vec3(5, Racing::balls::kSunkHeight, 0));
}

}  // namespace
