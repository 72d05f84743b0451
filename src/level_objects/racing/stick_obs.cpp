/*
 * Moves the object each update towards the end point that change selects, by a step scaled with
 * frame time, and flips change on arrival.
 */
#include "level_objects/racing/stick_obs.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

using Racing::stickObs;

ENGINE_REGISTER_COMPONENT(stickObs) {
    type.field("moveSpeed", &stickObs::moveSpeed, engine::kSpeedRange)
        .field("startPos", &stickObs::startPos)
        .field("lastPos", &stickObs::lastPos);
}

namespace Racing {

namespace {

constexpr float kArrivalDistance = 0.1f;

}  // namespace

void stickObs::update() {
    engine::GameObject* target = (change ? lastPos : startPos).get();
    // Without a target the bar stands still and change keeps its value.
    if (!target) return;
    const engine::Vec3 goal = target->transform().position();
    transform().setPosition(
        engine::moveTowards(transform().position(), goal, moveSpeed * time().deltaTime));
    if (glm::distance(transform().position(), goal) < kArrivalDistance) change = !change;
}

}  // namespace Racing
