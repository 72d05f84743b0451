/*
 * Fixes a beam direction at start, then does two independent jobs in each update. It moves the
 * emitter towards one of two end points, with change picking which, and it casts a ray from rayPos
 * to place the ends of the line. The move comes first, so a rayPos carried by the emitter is read
 * at its new position.
 */
#include "level_objects/racing/laser.h"

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using Racing::laser;

ENGINE_REGISTER_COMPONENT(laser) {
    type.field("rayPos", &laser::rayPos)
        .field("startPos", &laser::startPos)
        .field("LastPos", &laser::LastPos)
        .field("speed", &laser::speed, engine::kSpeedRange)
        .field("directions", &laser::directions);
}

namespace Racing {

namespace {

constexpr float kArrivalDistance = 0.1f;

}  // namespace

void laser::onStart() {
    line = gameObject().getComponent<engine::LineRenderer>();
    const engine::Transform& t = transform();
    // Read once, so turning the emitter later does not turn the beam. A value outside the enum
    // keeps the default direction (0, 1, 0).
    switch (directions) {
        case Directions::Up:
            dir = t.up();
            break;
        case Directions::Forward:
            dir = t.forward();
            break;
        case Directions::Down:
            dir = -t.up();
            break;
        case Directions::Right:
            dir = t.right();
            break;
        case Directions::Left:
            dir = -t.right();
            break;
    }
}

void laser::update() {
    // A missing end point only stops the movement; the beam below is still updated.
    if (engine::GameObject* target = (change ? startPos : LastPos).get()) {
        const engine::Vec3 goal = target->transform().position();
        transform().setPosition(
            engine::moveTowards(transform().position(), goal, speed * time().deltaTime));
        if (glm::distance(transform().position(), goal) < kArrivalDistance) change = !change;
    }

    engine::GameObject* origin = rayPos.get();
    engine::LineRenderer* beam = line.get();
    if (!origin || !beam) return;
    engine::RaycastHit hit;
    const engine::Vec3 from = origin->transform().position();
    // A ray that meets nothing leaves both line points as they were.
    if (engine::Physics::raycast(engine(), from, dir, engine::Physics::kUnlimited,
                                 engine::PhysicsWorld::kAllLayers, hit)) {
        beam->setPosition(0, from);
        beam->setPosition(1, hit.point);
    }
}

}  // namespace Racing
