/*
 * Each update does one of two things, picked by rotate: it eases the object towards the yaw held
 * in value, or spins it about its own up axis. Coming close enough to the target starts the
 * stoprot routine. That routine clears rotate, waits, then sets it again with a new target in
 * value.
 */
#include "level_objects/racing/gloves_obs.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

using Racing::glovesObs;

ENGINE_REGISTER_COMPONENT(glovesObs) {
    type.field("rotate", &glovesObs::rotate)
        .field("handleScale", &glovesObs::handleScale)
        .field("speed", &glovesObs::speed, engine::kSpeedRange);
}

namespace Racing {

namespace {

constexpr float kEaseRate = 3.0f;
constexpr float kArrivedDegrees = 1.0f;
constexpr float kSpinSeconds = 1.5f;
constexpr float kSettleSeconds = 0.5f;
constexpr int32_t kQuarterTurn = 90;

// Angle in degrees between two rotations (either sign of a quaternion is the same rotation).
float degreesBetween(const engine::Quat& a, const engine::Quat& b) {
    // Rounding can push the dot product just over 1, where acos gives NaN, hence the cap. A dot
    // product of 0 gives 180 degrees.
    const float cosHalf = std::min(std::abs(glm::dot(a, b)), 1.0f);
    return glm::degrees(2.0f * std::acos(cosHalf));
}

}  // namespace

void glovesObs::update() {
    const float dt = time().deltaTime;
    if (rotate) {
        const engine::Quat target = glm::angleAxis(glm::radians(float(value)), engine::kUp);
        // A frame of 0.02 s covers 6% of the remaining angle; the cap keeps a long frame from
        // overshooting.
        const engine::Quat eased =
            glm::slerp(transform().rotation(), target, std::min(kEaseRate * dt, 1.0f));
        transform().setRotation(eased);
        if (degreesBetween(eased, target) < kArrivedDegrees) startRoutine(stoprot());
    } else {
        transform().setLocalRotation(transform().localRotation() *
                                     glm::angleAxis(glm::radians(speed * dt), engine::kUp));
    }
}

engine::Routine glovesObs::stoprot() {
    // Cleared before the first wait, so later updates spin instead of starting the routine again.
    rotate = false;
    handleScale = true;
    co_await engine::waitSeconds(kSpinSeconds);
    handleScale = false;
    co_await engine::waitSeconds(kSettleSeconds);
    rotate = true;
    // At the default speed the spin covers about -120 degrees over both waits: from -90 to about
    // -210, then it eases back to -180.
    value -= kQuarterTurn;
}

}  // namespace Racing
