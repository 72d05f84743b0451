#include "game/road_placement.h"
#include "common/level.h"
#include "engine/paths/road_path.h"
#include "game_test_fixture.h"

#include <cmath>
#include <numbers>

namespace {

// The road's curve only approximates the circle its points lie on, by a few hundredths.
constexpr float kTolerance = 0.06f;

void expectNear(const engine::Vec3& actual, const engine::Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

// A quarter circle of radius 10 from the origin heading +Z, bending right around (10, 0, 0).
std::vector<engine::Vec3> quarterCircle() {
    std::vector<engine::Vec3> points;
    for (int i = 0; i <= 16; ++i) {
        const float a = std::numbers::pi_v<float> / 2.0f * float(i) / 16.0f;
        points.push_back({10.0f - 10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a)});
    }
    return points;
}

struct Placement {
    float distance, offset, height;
    bool faceAlongRoad;
};

class RoadPlacementTest : public GameTest {
  protected:
    // A level template with a road, and an object "Placed" under it (with a child "Marker"
    // 1 unit ahead of it) carrying `placement` and the content rotation `yaw`.
    engine::GameObject* levelTemplate(std::vector<engine::Vec3> road, engine::Vec3 levelPosition,
                                      float levelYaw, const Placement& placement, float yaw) {
        engine::GameObject* root = world().createTemplateObject("Level");
        root->transform().setPosition(levelPosition);
        root->transform().setEulerAngles({0.0f, levelYaw, 0.0f});
        auto* level = root->addComponent<Level>();
        auto* path = world()
                         .createTemplateObject("Road", &root->transform())
                         ->addComponent<engine::RoadPath>();
        path->points = std::move(road);
        level->roadSpline = path;
        engine::GameObject* placed = world().createTemplateObject("Placed", &root->transform());
        placed->transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
        auto* component = placed->addComponent<RoadPlacement>();
        component->distance = placement.distance;
        component->offset = placement.offset;
        component->height = placement.height;
        component->faceAlongRoad = placement.faceAlongRoad;
        world()
            .createTemplateObject("Marker", &placed->transform())
            ->transform()
            .setLocalPosition({0, 0, 1});
        return root;
    }
};

TEST_F(RoadPlacementTest, PlacesInRoadCoordinatesWhenTheLevelIsCopied) {
    const float quarter = 5.0f * std::numbers::pi_v<float>;  // length of the quarter circle
    struct Case {
        const char* name;
        std::vector<engine::Vec3> road;
        engine::Vec3 levelPosition;
        float levelYaw;
        Placement placement;
        float yaw;
        engine::Vec3 position;
        engine::Vec3 forward;
    };
    auto placement = [](float distance, float offset, float height, bool face) {
        return Placement{distance, offset, height, face};
    };
    const Case cases[] = {
        // The level turned a quarter: its road runs along world +X, its right is world -Z; the
        // content rotation of half a turn is taken relative to the road, facing back along it.
        {"rotated level",
         {{0, 0, 0}, {0, 0, 20}},
         {100, 0, 0},
         90.0f,
         placement(5, 2, 1, true),
         180.0f,
         {105, 1, -2},
         {-1, 0, 0}},
        // At the end of the bend the road heads +X and its right is -Z.
        {"end of a bend",
         quarterCircle(),
         {0, 0, 0},
         0.0f,
         placement(quarter, 1, 0, true),
         0.0f,
         {10, 0, 9},
         {1, 0, 0}},
        // Distances past the end stay at the end.
        {"past the end",
         quarterCircle(),
         {0, 0, 0},
         0.0f,
         placement(quarter + 50, 0, 0, true),
         0.0f,
         {10, 0, 10},
         {1, 0, 0}},
        // Without facing along the road the content rotation stays as it is.
        {"own rotation",
         quarterCircle(),
         {0, 0, 0},
         0.0f,
         placement(quarter, 0, 2, false),
         0.0f,
         {10, 2, 10},
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::GameObject* original =
            levelTemplate(c.road, c.levelPosition, c.levelYaw, c.placement, c.yaw);
        // Content checks see the placed position on the template itself.
        const engine::Transform* marker = original->transform().find("Placed/Marker");
        expectNear(placedWorldPosition(marker->gameObject()), c.position + c.forward);

        engine::GameObject* copy = world().instantiate(*original);
        const engine::Transform& placed = *copy->transform().find("Placed");
        expectNear(placed.position(), c.position);
        expectNear(placed.forward(), c.forward);
        expectNear(copy->transform().find("Placed/Marker")->position(), c.position + c.forward);
    }
    EXPECT_EQ(errorLines(), std::vector<std::string>{});
}

TEST_F(RoadPlacementTest, AnObjectUnderNoLevelStaysWhereItIs) {
    engine::GameObject* object = world().createObject("Stray");
    object->setActive(false);
    object->transform().setPosition({1, 2, 3});
    object->addComponent<RoadPlacement>()->distance = 10.0f;
    object->setActive(true);
    expectNear(object->transform().position(), {1, 2, 3});
    expectNear(placedWorldPosition(*object), {1, 2, 3});
    EXPECT_EQ(
        errorLines(),
        std::vector<std::string>{
            "RoadPlacement on 'Stray': no Level with a road path above it, left where it is"});
}

}  // namespace
