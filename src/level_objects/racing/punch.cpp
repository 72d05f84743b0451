/*
 * Adds a small turn to the local rotation each update, scaled by frame time so the rate holds at
 * any frame rate: -2.8 degrees for 0.02 s.
 */
#include "level_objects/racing/punch.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <glm/gtc/quaternion.hpp>

using Racing::punch;

ENGINE_REGISTER_COMPONENT(punch) {}

namespace Racing {

namespace {

constexpr float kDegreesPerSecond = -140.0f;

}  // namespace

void punch::update() {
    transform().setLocalRotation(
        transform().localRotation() *
        glm::angleAxis(glm::radians(kDegreesPerSecond * time().deltaTime), engine::kUp));
}

}  // namespace Racing
