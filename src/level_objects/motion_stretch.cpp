/*
 * Accumulates a sine of the running time into the current x and y scale, with no stored base
 * scale, and leaves z alone.
 */
#include "level_objects/motion_stretch.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <cmath>

ENGINE_REGISTER_COMPONENT(motionStretch) {
    type.field("speed", &motionStretch::speed, engine::kSpeedRange)
        .field("magnitude", &motionStretch::magnitude);
}

void motionStretch::fixedUpdate() {
    // A magnitude of 36 gives steps between -0.1 and 0.1.
    change = magnitude * std::sin(float(time().time) * speed) / 360.0f;
    const engine::Vec3 scale = transform().localScale();
    transform().setLocalScale(engine::Vec3(scale.x + change, scale.y + change, scale.z));
}
