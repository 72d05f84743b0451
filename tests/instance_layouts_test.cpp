/*
 * Checks two components that fill their own object with copies of a prototype: InstanceGrid in a
 * block of columns, rows and layers, PathInstances along a RoadPath. The tests set a component's
 * fields while its object is inactive and then activate it; the copies appear as children, whose
 * transforms are compared with worked positions. A log sink in the fixture records what the
 * components report. Unusable settings must give one line each and no children, while the valid
 * layouts must leave the log empty.
 */
#include "engine/paths/instance_layouts.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Compared with a tolerance because rotations and sums in floats leave small errors. A failure is
// reported at these lines and not at the caller's, so the values printed are the clue to which
// copy was wrong.
void expectNear(const Vec3& actual, const Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

class InstanceLayouts : public ::testing::Test {
  protected:
    InstanceLayouts() {
        // Registered before any object exists, so that a line logged during setup would also count
        // against the tests that expect an empty log.
        Log::addSink(log);
        prototype = e.world().createTemplateObject("Ball");
        // The prototype gets a scale and a yaw of its own so that the tests can tell whether
        // copies keep them.
        prototype->transform().setLocalScale(Vec3(0.5f));
        prototype->transform().setLocalEulerAngles(Vec3(0.0f, 10.0f, 0.0f));
    }
    // The sink is added through a static call and not to this engine, so it has to be taken out
    // here; otherwise it could stay registered after the test.
    ~InstanceLayouts() override { Log::removeSink(log); }

    // Components fill their objects in onCreate, so the fields are set on an inactive object.
    template <typename T>
    T* inactive(const char* name, const Vec3& position = Vec3(0.0f)) {
        GameObject* go = e.world().createObject(name);
        // Must come before addComponent: on an active object onCreate would run with the prototype
        // still null.
        go->setActive(false);
        go->transform().setPosition(position);
        return go->addComponent<T>();
    }

    Engine e;
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    GameObject* prototype = nullptr;
};

// Copy i takes column i % 2, row i / 2 % 3 and layer i / 6. Copy 5 is therefore column 1, row 2,
// layer 0, and copy 6 starts again at column 0, row 0 in layer 1.
TEST_F(InstanceLayouts, GridFillsColumnsThenRowsThenLayersAndCopiesDoNotRefill) {
    auto* grid = inactive<InstanceGrid>("Stack", Vec3(10.0f, 0.0f, 0.0f));
    grid->prototype = prototype;
    grid->count = 7;
    grid->columns = 2;
    grid->rows = 3;
    // Columns step along x by 1, layers along y by 2 and rows along z by 3. The layers start at y
    // 0 and are not centred, so copy 6 stands at height 2.
    grid->spacing = Vec3(1.0f, 2.0f, 3.0f);
    grid->gameObject().setActive(true);

    const Transform& stack = grid->transform();
    ASSERT_EQ(stack.childCount(), 7);
    // Centred in x and z: columns at -0.5 and 0.5, rows at -3, 0 and 3; the 7th starts layer 2.
    expectNear(stack.child(0)->localPosition(), {-0.5f, 0.0f, -3.0f});
    expectNear(stack.child(1)->localPosition(), {0.5f, 0.0f, -3.0f});
    expectNear(stack.child(2)->localPosition(), {-0.5f, 0.0f, 0.0f});
    expectNear(stack.child(5)->localPosition(), {0.5f, 0.0f, 3.0f});
    expectNear(stack.child(6)->localPosition(), {-0.5f, 2.0f, -3.0f});
    // The layout is local to the grid's object: its x of 10 plus the column's -0.5 gives 9.5.
    expectNear(stack.child(6)->position(), {9.5f, 2.0f, -3.0f});
    const Transform& copy0 = *stack.child(0);
    expectNear(copy0.localScale(), Vec3(0.5f));
    EXPECT_NEAR(copy0.localEulerAngles().y, 10.0f, 1e-3f);
    EXPECT_FALSE(copy0.gameObject().isTemplate());

    // The source already has its 7 children, which are copied with it. If the copied component
    // filled its object again, there would be 14.
    GameObject* copy = e.world().instantiate(grid->gameObject());
    EXPECT_EQ(copy->transform().childCount(), 7);
    EXPECT_TRUE(log->entries().empty());
}

// Copies stand at start, start + spacing and so on, the road's end included. A count of 0 means as
// many as fit, and a larger count than fits is cut down without a report.
TEST_F(InstanceLayouts, PathCopiesStandAlongTheRoadFacingItUpToItsEnd) {
    // A straight road of 10 units along world +X (the path object turned a quarter right).
    GameObject* roadObject = e.world().createObject("Road");
    // A yaw of 90 turns the path's local +Z, along which its points run, into world +X.
    roadObject->transform().setEulerAngles(Vec3(0.0f, 90.0f, 0.0f));
    auto* road = roadObject->addComponent<RoadPath>();
    road->points = {{0, 0, 0}, {0, 0, 5}, {0, 0, 10}};

    struct Case {
        float start, spacing;
        int32_t count;
        int expected;
    };
    // On 10 units, start 1 and spacing 3 give 1, 4, 7 and 10, so 4 copies, or 2 when the count
    // says so. Spacing 2.5 from 0 gives 5 copies, also when 9 are asked for. A start of 11 lies
    // past the end and places none.
    for (const Case c : {Case{1.0f, 3.0f, 0, 4}, Case{1.0f, 3.0f, 2, 2}, Case{0.0f, 2.5f, 0, 5},
                         Case{0.0f, 2.5f, 9, 5}, Case{11.0f, 1.0f, 0, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " spacing " << c.spacing << " count " << c.count);
        auto* row = inactive<PathInstances>("Row");
        row->prototype = prototype;
        row->path = road;
        row->start = c.start;
        row->spacing = c.spacing;
        row->count = c.count;
        // The offset is 2 to the road's right and 1 up, measured in the road's frame and not the
        // world's.
        row->offset = Vec2(2.0f, 1.0f);
        row->rotation = eulerToQuat(Vec3(0.0f, -90.0f, 0.0f));
        row->gameObject().setActive(true);
        const Transform& placed = row->transform();
        ASSERT_EQ(placed.childCount(), c.expected);
        // There is no child 1 to look at in the case that places nothing; the other cases place at
        // least two.
        if (c.expected == 0) continue;
        // The road's right is world -Z; up is up.
        expectNear(placed.child(1)->position(), {c.start + c.spacing, 1.0f, -2.0f});
        // Facing along the road (yaw 90), then -90 and the prototype's own 10.
        EXPECT_NEAR(placed.child(1)->eulerAngles().y, 10.0f, 1e-2f);
    }
    // A start past the end and a count that does not fit are ordinary settings, so neither may log
    // anything.
    EXPECT_TRUE(log->entries().empty());
}

// Each object has a name of its own, so a reported line can be matched to the setting that caused
// it. Fields left alone keep their defaults, which the messages show: 1 for columns, rows and
// spacing, 0 for a path's count.
TEST_F(InstanceLayouts, UnusableSettingsAreReportedAndPlaceNothing) {
    auto* noPrototype = inactive<InstanceGrid>("Empty");
    noPrototype->count = 3;
    auto* noColumns = inactive<InstanceGrid>("Flat");
    noColumns->prototype = prototype;
    noColumns->count = 3;
    noColumns->columns = 0;
    auto* tooMany = inactive<InstanceGrid>("Crowd");
    tooMany->prototype = prototype;
    // Far above the limit of 10000 copies; the refusal has to come before any copy is made.
    tooMany->count = 2000000000;
    auto* noPath = inactive<PathInstances>("Lost");
    noPath->prototype = prototype;
    auto* noSpacing = inactive<PathInstances>("Dense");
    noSpacing->prototype = prototype;
    noSpacing->path = e.world().createObject("Road")->addComponent<RoadPath>();
    noSpacing->spacing = 0.0f;
    // A road so long that its copies would not fit in memory, nor their count in 32 bits.
    auto* farRoad = e.world().createObject("FarRoad")->addComponent<RoadPath>();
    // With the default spacing of 1 and a count of 0, the number of copies follows from the length
    // alone, about 1e30.
    farRoad->points = {Vec3(0.0f), Vec3(0.0f, 0.0f, 1e30f)};
    auto* endless = inactive<PathInstances>("Endless");
    endless->prototype = prototype;
    endless->path = farRoad;
    // The order here is the order of activation, and so the order in which the lines are expected
    // in the log.
    const std::initializer_list<Component*> layouts{noPrototype, noColumns, tooMany,
                                                    noPath,      noSpacing, endless};
    for (Component* c : layouts)
        c->gameObject().setActive(true);

    // The whole log is compared, so a second line from one component or a line from anywhere else
    // fails too.
    EXPECT_EQ(log->lines(),
              (std::vector<std::string>{
                  "InstanceGrid on 'Empty': no prototype to copy",
                  "InstanceGrid on 'Flat': needs columns and rows of at least 1 and a count of 0 "
                  "to 10000 (got columns 0, rows 1, count 3)",
                  "InstanceGrid on 'Crowd': needs columns and rows of at least 1 and a count of 0 "
                  "to 10000 (got columns 1, rows 1, count 2000000000)",
                  "PathInstances on 'Lost': needs a prototype and a path",
                  "PathInstances on 'Dense': needs a spacing above 0, a count of 0 to 10000 and "
                  "at most 10000 copies along its path (got spacing 0, count 0)",
                  "PathInstances on 'Endless': needs a spacing above 0, a count of 0 to 10000 and "
                  "at most 10000 copies along its path (got spacing 1, count 0)"}));
    for (Component* c : layouts)
        EXPECT_EQ(c->transform().childCount(), 0) << c->gameObject().name();
}

TEST_F(InstanceLayouts, AGridOfHugeSizesLaysItsCopiesOutWithoutOverflow) {
    // 65536 x 65536 cells per layer overflow 32 bits (to 0, a division by zero).
    auto* grid = inactive<InstanceGrid>("Field");
    grid->prototype = prototype;
    grid->count = 3;
    grid->columns = 65536;
    grid->rows = 65536;
    grid->gameObject().setActive(true);
    ASSERT_EQ(grid->transform().childCount(), 3);
    // Copy 2 is in column 2 of the first row. Centring moves it back by (65536 - 1) / 2 = 32767.5,
    // which gives x = -32765.5.
    EXPECT_FLOAT_EQ(grid->transform().child(2)->localPosition().x, 2.0f - 65535.0f / 2.0f);
    // 2 divided by the true layer size of 2^32 is layer 0, so the copy stays at height 0.
    EXPECT_FLOAT_EQ(grid->transform().child(2)->localPosition().y, 0.0f);
    EXPECT_TRUE(log->entries().empty());
}

}  // namespace
}  // namespace engine
