#include "engine/paths/road_path.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/paths/road_surface.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Compares each component on its own. A tolerance of 0 passes only on exact equality.
void expectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class RoadPathTest : public ::testing::Test {
  protected:
    // `yaw` is in degrees. The world owns the new object, so the returned pointer must not be
    // freed by the test.
    RoadPath* makePath(std::vector<Vec3> points, Vec3 position = Vec3(0.0f), float yaw = 0.0f) {
        GameObject* go = e.world().createObject("Road");
        go->transform().setPosition(position);
        go->transform().setEulerAngles({0.0f, yaw, 0.0f});
        auto* path = go->addComponent<RoadPath>();
        path->points = std::move(points);
        return path;
    }
    // With the default speed of 0 the follower stays at `distance`, so one step is enough to read
    // its pose there.
    PathFollower* makeFollower(RoadPath* path, float distance, Vec2 offset, float speed = 0.0f) {
        auto* follower = e.world().createObject("Vehicle")->addComponent<PathFollower>();
        follower->path = path;
        follower->distance = distance;
        follower->motionOffset = offset;
        follower->followSpeed = speed;
        return follower;
    }

    Engine e;
};

// A quarter circle of radius 10 starting at the origin heading +Z and bending right (toward +X),
// around the centre (10, 0, 0).
std::vector<Vec3> quarterCircle() {
    std::vector<Vec3> points;
    // Nine points, 11.25 degrees apart: i = 0 gives the origin, i = 4 about (2.93, 0, 7.07) and i
    // = 8 the end (10, 0, 10).
    for (int i = 0; i <= 8; ++i) {
        const float a = std::numbers::pi_v<float> / 2.0f * float(i) / 8.0f;
        points.push_back({10.0f - 10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a)});
    }
    return points;
}

TEST_F(RoadPathTest, FollowerOnAStraightPlacedPathSitsAtDistancePlusOffset) {
    // Rotated a quarter turn: the road's +Z runs along world +X and its right is world -Z.
    RoadPath* path = makePath({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, {100, 0, 0}, 90.0f);
    EXPECT_NEAR(path->length(), 20.0f, 1e-3f);
    PathFollower* follower = makeFollower(path, 5.0f, {2.0f, 1.0f});
    e.step(kFrame);
    const Transform& t = follower->transform();
    // Five units along world +X from x = 100 give 105, the offset's second value lifts by 1, and
    // two units to the right end at z = -2.
    expectNear(t.position(), {105.0f, 1.0f, -2.0f}, 1e-3f);
    expectNear(t.forward(), {1.0f, 0.0f, 0.0f}, 1e-4f);
    expectNear(t.up(), {0.0f, 1.0f, 0.0f}, 1e-4f);
}

TEST_F(RoadPathTest, FollowerOnACurveKeepsItsOffsetTowardTheBend) {
    RoadPath* path = makePath(quarterCircle());
    const float arc = 10.0f * std::numbers::pi_v<float> / 2.0f;
    // The arc is about 15.708. The curve only passes through points of the circle, hence the wider
    // tolerance.
    EXPECT_NEAR(path->length(), arc, 0.02f);

    // Halfway round, two units to the right lies on the circle of radius 8, at 45 degrees.
    PathFollower* follower = makeFollower(path, arc / 2.0f, {2.0f, 0.5f});
    e.step(kFrame);
    const float s = std::sqrt(0.5f);
    // Measured from the centre at x = 10: 8 * 0.7071 = 5.657, so the point is about (4.343, 0.5,
    // 5.657).
    expectNear(follower->transform().position(), {10.0f - 8.0f * s, 0.5f, 8.0f * s}, 0.03f);
    expectNear(follower->transform().forward(), {s, 0.0f, s}, 0.01f);

    const PathPose end = path->evaluate(1e6f);  // clamped
    expectNear(end.position, {10.0f, 0.0f, 10.0f}, 1e-3f);
    // The last segment's mirrored end control leans the end tangent slightly toward the chord.
    EXPECT_GT(glm::dot(end.tangent, Vec3(1.0f, 0.0f, 0.0f)), 0.99f);
}

TEST_F(RoadPathTest, FollowerMovesAtItsSpeedStopsAtTheEndAndHoldsAtSpeedZero) {
    RoadPath* path = makePath({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}});
    PathFollower* follower = makeFollower(path, 0.0f, {0.0f, 0.0f}, 6.0f);
    // 60 frames of 1/60 s at 6 units per second cover 6 units.
    for (int i = 0; i < 60; ++i)
        e.step(kFrame);
    EXPECT_NEAR(follower->distance, 6.0f, 1e-3f);
    EXPECT_NEAR(follower->transform().position().z, 6.0f, 1e-3f);

    // Four more seconds would carry it to 30, past the end at 20. The stored distance itself is
    // clamped, not just the position drawn from it.
    for (int i = 0; i < 240; ++i)
        e.step(kFrame);
    EXPECT_FLOAT_EQ(follower->distance, 20.0f);
    EXPECT_TRUE(follower->atEnd());
    EXPECT_NEAR(follower->transform().position().z, 20.0f, 1e-3f);

    // Writing `distance` directly moves the follower back from the end, and 30 frames at speed 0
    // must not make it drift.
    follower->distance = 4.0f;
    follower->followSpeed = 0.0f;
    follower->motionOffset = {-3.0f, 0.0f};  // a new offset still applies while stopped
    for (int i = 0; i < 30; ++i)
        e.step(kFrame);
    EXPECT_FLOAT_EQ(follower->distance, 4.0f);
    expectNear(follower->transform().position(), {-3.0f, 0.0f, 4.0f}, 1e-3f);

    // With `follow` off the follower no longer writes its transform, so a position set from
    // outside must survive a step unchanged.
    follower->follow = false;
    follower->transform().setPosition({50, 50, 50});
    e.step(kFrame);
    expectNear(follower->transform().position(), {50, 50, 50}, 0.0f);
}

// No refresh call stands between a change and the next evaluate(), so the path has to notice a
// moved transform and edited points by itself.
TEST_F(RoadPathTest, CurveFollowsMovedPathsChangedPointsAndCopies) {
    RoadPath* path = makePath({{0, 0, 0}, {0, 0, 10}});
    expectNear(path->evaluate(5.0f).position, {0, 0, 5}, 1e-4f);

    path->transform().setPosition({0, 3, 0});
    expectNear(path->evaluate(5.0f).position, {0, 3, 5}, 1e-4f);

    // The road now runs along +X, and the object is still raised by 3 from the move above.
    path->points = {{0, 0, 0}, {10, 0, 0}};
    expectNear(path->evaluate(5.0f).position, {5, 3, 0}, 1e-4f);

    // The copy takes the given position and an identity rotation, so the original's height of 3 is
    // gone: 5 along +X from (0, 0, 50).
    GameObject* copy = e.world().instantiate(path->gameObject(), {0, 0, 50}, Quat(1, 0, 0, 0));
    expectNear(copy->getComponent<RoadPath>()->evaluate(5.0f).position, {5, 0, 50}, 1e-4f);
}

TEST_F(RoadPathTest, ProjectFindsTheDistanceOfTheClosestCurvePoint) {
    RoadPath* path = makePath(quarterCircle());
    for (float d : {0.0f, 3.0f, 7.5f, 12.0f}) {
        const PathPose pose = path->evaluate(d);
        // Right and up are perpendicular to the road, and 1.5 is well inside the bend's radius of
        // 10, so stepping off the curve leaves the closest point at `d`.
        EXPECT_NEAR(path->project(pose.position + pose.right * 1.5f + pose.up * 0.5f), d, 0.02f)
            << "at " << d;
    }
    // This point lies behind the start, where the result is held at 0 rather than going negative.
    EXPECT_FLOAT_EQ(path->project({-5, 0, -5}), 0.0f);
}

}  // namespace

// The nearest point of every sampled stretch, found the plain way: each one looked at in turn,
// the first of equally near ones kept.
struct RoadPathProbe {
    static float scanEverySample(const RoadPath& path, const Vec3& point) {
        const auto& samples = path.table().samples;
        float best = 0.0f;
        float bestSquared = INFINITY;
        for (size_t i = 1; i < samples.size(); ++i) {
            const Vec3 a = samples[i - 1].position;
            const Vec3 ab = samples[i].position - a;
            const float abSquared = glm::dot(ab, ab);
            const float w = abSquared > 0.0f
                                ? std::clamp(glm::dot(point - a, ab) / abSquared, 0.0f, 1.0f)
                                : 0.0f;
            const Vec3 closest = a + ab * w;
            const float squared = glm::dot(point - closest, point - closest);
            if (squared < bestSquared) {
                bestSquared = squared;
                best =
                    samples[i - 1].distance + (samples[i].distance - samples[i - 1].distance) * w;
            }
        }
        return best;
    }
};

namespace {

// project() passes over the stretches too far away to matter; it must give what looking at
// every one gives, to the bit: at random points near and far, at and beyond the ends, on the
// curve, and midway between two stretches as near as each other (a hairpin's legs, a loop that
// ends where it starts, a road crossing itself).
TEST_F(RoadPathTest, ProjectGivesWhatAScanOfEverySampleGives) {
    std::vector<Vec3> winding, loop, figureEight;
    for (int i = 0; i <= 40; ++i)
        winding.push_back({8.0f * std::sin(float(i) * 0.7f), 0.5f * float(i % 3), 6.0f * float(i)});
    for (int i = 0; i <= 16; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(i % 16) / 16.0f;
        loop.push_back({12.0f * std::sin(a), 0.0f, 12.0f - 12.0f * std::cos(a)});
        figureEight.push_back({10.0f * std::sin(2.0f * a), 0.0f, 20.0f * std::sin(a)});
    }
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        Vec3 position;
        float yaw;
        std::vector<Vec3> between;  // points as near to two stretches as each other
    };
    const Case cases[] = {
        {"straight, placed and turned", {{0, 0, 0}, {0, 0, 300}}, {40, 2, -7}, 35.0f, {}},
        {"hairpin",
         {{-1, 0, 0}, {-1, 0, 40}, {0, 0, 41}, {1, 0, 40}, {1, 0, 0}},
         {},
         0.0f,
         {{0, 0, 0}, {0, 0, 13}, {0, 0, 20}, {0, 3, 31}}},
        {"winding, long", winding, {}, 0.0f, {}},
        {"loop ending at its start", loop, {3, 0, 5}, -60.0f, {{3, 0, 5}, {3, 4, 5}}},
        {"figure eight", figureEight, {}, 0.0f, {{0, 0, 0}, {0, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadPath* path = makePath(c.points, c.position, c.yaw);
        const float length = path->length();
        ASSERT_GT(length, 0.0f);
        std::vector<Vec3> probes = c.between;
        const PathPose start = path->evaluate(0.0f), end = path->evaluate(length);
        for (const PathPose& at : {start, end})
            for (float beyond : {0.0f, 0.01f, 5.0f, -5.0f})
                probes.push_back(at.position + at.tangent * beyond);
        Random random(7);
        for (int i = 0; i < 300; ++i) {
            const PathPose on = path->evaluate(random.range(0.0f, length));
            probes.push_back(on.position);
            probes.push_back(on.position + on.right * random.range(-6.0f, 6.0f) +
                             on.up * random.range(-2.0f, 2.0f));
            probes.push_back(on.position + Vec3(random.range(-200.0f, 200.0f),
                                                random.range(-50.0f, 50.0f),
                                                random.range(-200.0f, 200.0f)));
        }
        for (const Vec3& probe : probes)
            ASSERT_EQ(path->project(probe), RoadPathProbe::scanEverySample(*path, probe))
                << probe.x << ", " << probe.y << ", " << probe.z;
    }
}

TEST_F(RoadPathTest, DegeneratePathsStayPut) {
    RoadPath* single = makePath({{1, 2, 3}, {1, 2, 3}});
    EXPECT_FLOAT_EQ(single->length(), 0.0f);
    expectNear(single->evaluate(4.0f).position, {1, 2, 3}, 0.0f);
    RoadPath* empty = makePath({}, {7, 0, 0});
    EXPECT_FLOAT_EQ(empty->length(), 0.0f);
    expectNear(empty->evaluate(1.0f).position, {7, 0, 0}, 0.0f);
    // Controls so far apart that their sample count has no int (UBSan's float-cast-overflow).
    RoadPath* far = makePath({{0, 0, 0}, {1e18f, 0, 0}});
    EXPECT_GT(far->length(), 1e17f);
    expectNear(far->evaluate(0.0f).position, {0, 0, 0}, 0.0f);
}

// The strip lies on the road, one vertex pair per cut, texture running across and along it, and
// faces up on a bend too; a surface placed elsewhere builds in its own local space.
TEST_F(RoadPathTest, RoadSurfaceIsOneUpFacingStripAlongThePath) {
    GameObject* holder = e.world().createObject("Surface");
    holder->setActive(false);  // built by hand here
    holder->transform().setPosition({100.0f, 0.0f, 0.0f});
    auto* surface = holder->addComponent<RoadSurface>();
    surface->path = makePath({{0, 0, 0}, {0, 0, 18}});
    surface->segmentLength = 1.0f;
    std::shared_ptr<Mesh> mesh = surface->buildMesh();
    ASSERT_TRUE(mesh);
    // 18 units in segments of 1 make 19 cuts, with two vertices each.
    ASSERT_EQ(mesh->vertices.size(), 38u);
    // The path at world x = 0 is at x = -100 in the holder's space. Edges at -104.5 and -95.5 make
    // the strip 9 wide, and it floats 0.02 above the road.
    expectNear(mesh->vertices[0].position, {-104.5f, 0.02f, 0.0f}, 1e-4f);
    expectNear(mesh->vertices[37].position, {-95.5f, 0.02f, 18.0f}, 1e-4f);
    EXPECT_FLOAT_EQ(mesh->vertices[1].uv.x, 1.0f);
    EXPECT_NEAR(mesh->vertices[37].uv.y, 2.0f, 1e-4f);  // 18 units, a repeat every 9

    surface->length = 9.0f;  // stops short of the path's end
    mesh = surface->buildMesh();
    ASSERT_TRUE(mesh);
    EXPECT_NEAR(mesh->vertices.back().position.z, 9.0f, 1e-4f);
    // Zero means the full path, as the later check for a last vertex at z = 18 relies on.
    surface->length = 0.0f;

    surface->lead = 6.0f;  // carries on straight back before the start
    mesh = surface->buildMesh();
    ASSERT_TRUE(mesh);
    // The lead adds 6 segments to the 18, which makes 25 cuts and 50 vertices.
    ASSERT_EQ(mesh->vertices.size(), 50u);
    expectNear(mesh->vertices[0].position, {-104.5f, 0.02f, -6.0f}, 1e-4f);
    // Vertices 12 and 13 belong to cut 6, which is where the lead meets the path's start.
    expectNear(mesh->vertices[13].position, {-95.5f, 0.02f, 0.0f}, 1e-4f);
    EXPECT_NEAR(mesh->vertices[0].uv.y, -6.0f / 9.0f, 1e-4f);  // the markings run on
    expectNear(mesh->vertices.back().position, {-95.5f, 0.02f, 18.0f}, 1e-4f);
    // A negative lead yields no mesh at all instead of being treated as 0.
    surface->lead = -1.0f;
    EXPECT_FALSE(surface->buildMesh());
    surface->lead = 0.0f;

    surface->path = makePath({{0, 0, 0}, {0, 0, 20}, {20, 0, 40}});
    mesh = surface->buildMesh();
    ASSERT_TRUE(mesh);
    for (size_t i = 0; i < mesh->indices.size(); i += 3) {
        const Vec3 a = mesh->vertices[mesh->indices[i]].position;
        const Vec3 b = mesh->vertices[mesh->indices[i + 1]].position;
        const Vec3 c = mesh->vertices[mesh->indices[i + 2]].position;
        // The cross product of two edges points up only for one winding order, so a single flipped
        // triangle on the bend fails here.
        ASSERT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << i / 3;
    }

    // Alive, it hands the strip to its renderer.
    GameObject* drawn = e.world().createObject("Drawn");
    // Kept inactive while it is put together, so the renderer and the path are both in place when
    // the surface comes alive.
    drawn->setActive(false);
    auto* renderer = drawn->addComponent<MeshRenderer>();
    drawn->addComponent<RoadSurface>()->path = surface->path;
    drawn->setActive(true);
    EXPECT_TRUE(renderer->mesh);
    // This surface built a mesh a moment ago, so the zero width alone is what leaves it without
    // one.
    surface->width = 0.0f;
    EXPECT_FALSE(surface->buildMesh());
}

}  // namespace
}  // namespace engine
