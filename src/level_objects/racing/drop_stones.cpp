/*
 * Moves the object to the height valueY and back to its start, once. onStart fixes both end points
 * in local space with the same x and z, and the down flag selects which one update heads for.
 */
#include "level_objects/racing/drop_stones.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

using Racing::DropStones;

ENGINE_REGISTER_COMPONENT(DropStones) {
    type.field("valueY", &DropStones::valueY);
}

namespace Racing {

namespace {

constexpr float kArrivalDistance = 0.1f;

}  // namespace

void DropStones::onStart() {
    startPos = transform().localPosition();
    newPos = engine::Vec3(startPos.x, valueY, startPos.z);
    down = true;
}

void DropStones::update() {
    const float dt = time().deltaTime;
    engine::Transform& t = transform();
    if (down) {
        t.setLocalPosition(engine::moveTowards(t.localPosition(), newPos, speed * dt));
        if (glm::distance(t.localPosition(), newPos) < kArrivalDistance) down = false;
    } else {
        // The way back runs at double speed: 5 units per second out means 10 back.
        t.setLocalPosition(engine::moveTowards(t.localPosition(), startPos, 2.0f * speed * dt));
        // Disabling the component ends the updates, so the trip does not repeat.
        if (glm::distance(t.localPosition(), startPos) < kArrivalDistance) setEnabled(false);
    }
}

}  // namespace Racing
