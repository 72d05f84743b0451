// The world's lists of live components by type: what they hold as components come alive, are
// switched on and off, hidden, moved, copied and destroyed; and the order they keep.

#include "engine/core/engine.h"
#include "engine/core/hierarchy_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

class Part : public Component {
    ENGINE_COMPONENT(Part)
  public:
    std::string label;
};
class Wheel : public Part {
    ENGINE_COMPONENT(Wheel)
};
// Switches itself off as soon as it is switched on.
class Shy : public Component {
    ENGINE_COMPONENT(Shy)
  public:
    void onEnable() override { setEnabled(false); }
};

template <typename T>
std::vector<std::string> labels(World& world) {
    std::vector<std::string> out;
    for (T* part : world.components<T>())
        out.push_back(part->label);
    return out;
}

Part* addPart(GameObject& object, const std::string& label) {
    Part* part = object.addComponent<Part>();
    part->label = label;
    return part;
}
Wheel* addWheel(GameObject& object, const std::string& label) {
    Wheel* wheel = object.addComponent<Wheel>();
    wheel->label = label;
    return wheel;
}

using Labels = std::vector<std::string>;

TEST(ComponentLists, HoldTheEnabledComponentsOfActiveObjectsByTypeAndBase) {
    Engine e;
    World& world = e.world();
    GameObject* car = world.createObject("Car");
    addPart(*car, "body");
    Wheel* front = addWheel(*car, "front");
    GameObject* trailer = world.createObject("Trailer", &car->transform());
    Wheel* rear = addWheel(*trailer, "rear");
    // Templates never come alive; a type asked for late finds what is there already.
    addWheel(*world.createTemplateObject("Spare"), "spare");
    EXPECT_EQ(labels<Part>(world), (Labels{"body", "front", "rear"}));
    EXPECT_EQ(labels<Wheel>(world), (Labels{"front", "rear"}));

    const uint64_t wheels = world.componentVersion<Wheel>();
    front->setEnabled(false);
    EXPECT_EQ(labels<Part>(world), (Labels{"body", "rear"}));
    EXPECT_NE(world.componentVersion<Wheel>(), wheels);
    trailer->setActive(false);
    EXPECT_EQ(labels<Wheel>(world), Labels{});
    // Switched back on, they come last, in the order they came back.
    trailer->setActive(true);
    front->setEnabled(true);
    EXPECT_EQ(labels<Part>(world), (Labels{"body", "rear", "front"}));

    // Moved under a hidden object it goes; copies come as they come alive.
    GameObject* shed = world.createObject("Shed");
    shed->setActive(false);
    trailer->transform().setParent(&shed->transform());
    EXPECT_EQ(labels<Wheel>(world), Labels{"front"});
    world.instantiate(*car);
    EXPECT_EQ(labels<Wheel>(world), (Labels{"front", "front"}));

    // Destroyed components leave at the end of the frame, with their objects; the gaps close.
    world.destroy(*car);
    world.destroy(*rear);
    e.step(1.0f / 60);
    EXPECT_EQ(labels<Part>(world), (Labels{"body", "front"}));
    EXPECT_EQ(world.components<Wheel>().size(), 1u);

    // A component switching itself off while being switched on is not listed.
    world.createObject("Shy")->addComponent<Shy>();
    EXPECT_TRUE(world.components<Shy>().empty());
}

TEST(ComponentLists, WalkingAListMeetsComponentsAddedOnTheWayAndSkipsRemovedOnes) {
    Engine e;
    World& world = e.world();
    GameObject* holder = world.createObject("Holder");
    Part* first = addPart(*holder, "first");
    addPart(*holder, "second");
    Part* third = addPart(*holder, "third");
    Labels seen;
    for (Part* part : world.components<Part>()) {
        seen.push_back(part->label);
        if (part == first) {
            third->setEnabled(false);
            addPart(*holder, "added");
        }
    }
    EXPECT_EQ(seen, (Labels{"first", "second", "added"}));
}

TEST(ComponentLists, HierarchyOrderIsThatOfADepthFirstWalk) {
    Engine e;
    World& world = e.world();
    GameObject* a = world.createObject("A");
    GameObject* b = world.createObject("B");
    GameObject* aChild = world.createObject("AChild", &a->transform());
    // Listed in the order they came alive: B's, then A's child's, then A's two.
    Part* onB = addPart(*b, "b");
    Part* onAChild = addPart(*aChild, "aChild");
    Part* onA = addPart(*a, "a");
    Part* onAAgain = addPart(*a, "a2");
    std::vector<Part*> parts = world.components<Part>().toVector();
    sortInHierarchyOrder(parts);
    EXPECT_EQ(parts, (std::vector<Part*>{onA, onAAgain, onAChild, onB}));
    EXPECT_EQ(firstInHierarchy(world.components<Part>()), onA);
    aChild->transform().setParent(&b->transform());
    sortInHierarchyOrder(parts);
    EXPECT_EQ(parts, (std::vector<Part*>{onA, onAAgain, onB, onAChild}));
}

}  // namespace
}  // namespace engine
