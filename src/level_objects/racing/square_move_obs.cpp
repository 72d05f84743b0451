/*
 * Collects waypoints at start, then each update moves towards the one at index count and raises
 * the index on arrival. The speed comes from the same index, so count decides both goal and pace.
 * With four waypoints it heads for 0 and 1 at speed 5, for 2 and 3 at speed 10, and wraps when
 * count reaches 4.
 */
#include "level_objects/racing/square_move_obs.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

using Racing::squareMoveObs;

ENGINE_REGISTER_COMPONENT(squareMoveObs) {
    type.field("pathWays", &squareMoveObs::pathWays)
        .field("pathWayList", &squareMoveObs::pathWayList)
        .field("moveSpeed", &squareMoveObs::moveSpeed, engine::kSpeedRange);
}

namespace Racing {

namespace {

constexpr float kSlowSpeed = 5.0f;
constexpr float kFastSpeed = 10.0f;
constexpr float kArrivalDistance = 0.1f;

}  // namespace

void squareMoveObs::onStart() {
    // Children are appended, so waypoints already in the list stay ahead of them.
    if (engine::GameObject* parent = pathWays.get())
        for (engine::Transform* child : parent->transform().children())
            pathWayList.emplace_back(&child->gameObject());
}

void squareMoveObs::update() {
    // Also catches an empty list, which must not be indexed below.
    if (count >= static_cast<int32_t>(pathWayList.size())) {
        // One frame at the end of the loop without moving, then back to the first waypoint.
        count = 0;
        return;
    }
    moveSpeed = count == 0 || count == 1 ? kSlowSpeed : kFastSpeed;
    engine::GameObject* waypoint = pathWayList[static_cast<size_t>(count)].get();
    if (!waypoint) return;
    const engine::Vec3 goal = waypoint->transform().position();
    transform().setPosition(
        engine::moveTowards(transform().position(), goal, moveSpeed * time().deltaTime));
    if (glm::distance(transform().position(), goal) < kArrivalDistance) ++count;
}

}  // namespace Racing
