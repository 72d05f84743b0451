/*
 * Shakes the camera whenever the effect object is enabled, which includes each reuse from a pool.
 */
#include "bombs/explosion_shake.h"

#include "engine/cameras/camera.h"
#include "engine/cameras/cameras.h"
#include "engine/content/registry.h"

#include <algorithm>

ENGINE_REGISTER_COMPONENT(ExplosionShake) {
    type.field("amplitude", &ExplosionShake::amplitude)
        .field("seconds", &ExplosionShake::seconds)
        .field("reach", &ExplosionShake::reach);
}

void ExplosionShake::onEnable() {
    engine::Camera* camera = engine::Camera::main(world());
    // A reach of zero or less switches the shake off and keeps the division below valid.
    if (!camera || reach <= 0.0f) return;
    auto* switcher = camera->gameObject().getComponent<engine::CameraSwitcher>();
    if (!switcher) return;
    const float distance = glm::distance(camera->transform().position(), transform().position());
    // Falls off linearly: with reach 40, a blast 10 units away gives 0.75, so amplitude 0.25
    // becomes 0.1875.
    const float nearness = std::clamp(1.0f - distance / reach, 0.0f, 1.0f);
    if (nearness > 0.0f) switcher->shake(amplitude * nearness, seconds);
}
