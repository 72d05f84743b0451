/*
 * Measures the stack each frame, eases a followed height toward it and adds that height, scaled,
 * to the camera offset captured in onStart. Working from the captured offset keeps the additions
 * from piling up frame after frame.
 */
#include "player/stack_camera.h"

#include "engine/cameras/cameras.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "player/player.h"

#include <algorithm>
#include <cmath>

ENGINE_REGISTER_COMPONENT(StackCamera) {
    type.field("player", &StackCamera::player)
        .field("offsetPerUnit", &StackCamera::offsetPerUnit)
        .field("flatHeight", &StackCamera::flatHeight)
        .field("maxHeight", &StackCamera::maxHeight)
        .field("smoothing", &StackCamera::smoothing);
}

void StackCamera::onStart() {
    if (const auto* camera = gameObject().getComponent<engine::VirtualCamera>())
        flatOffset_ = camera->followOffset;
}

float StackCamera::stackHeight() const {
    const Player* vehicle = player.get();
    if (!vehicle) return 0.0f;
    const float base = vehicle->transform().position().y;
    float top = 0.0f;
    for (const engine::Ref<engine::GameObject>& entry : vehicle->bombs())
        if (const engine::GameObject* bomb = entry.get())
            top = std::max(top, bomb->transform().position().y - base);
    return top;
}

void StackCamera::lateUpdate() {
    auto* camera = gameObject().getComponent<engine::VirtualCamera>();
    if (!camera) return;
    // With the default settings a stack 5.5 high gives 4, which raises the offset by 4.4 and moves
    // it back by 4.8.
    const float wanted = std::clamp(stackHeight() - flatHeight, 0.0f, maxHeight);
    const float seconds = time().deltaTime;
    // The exponential makes the easing independent of frame rate: after smoothing seconds about 63
    // percent of the gap is closed. Zero or less jumps straight there.
    followed_ = smoothing > 0.0f
                    ? followed_ + (wanted - followed_) * (1.0f - std::exp(-seconds / smoothing))
                    : wanted;
    camera->followOffset = flatOffset_ + followed_ * offsetPerUnit;
}
