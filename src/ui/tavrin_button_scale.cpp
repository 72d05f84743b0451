/*
 * Scales the element from the value captured at creation, so repeated presses do not add up: a
 * rest scale of 2 becomes 1.9 while pressed and 2 again on release. A press also plays clickSound
 * if a SoundManager exists.
 */
#include "ui/tavrin_button_scale.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "ui/sound_manager.h"

ENGINE_REGISTER_COMPONENT(TavrinButtonScale) {}

namespace {

constexpr float kPressedScale = 0.95f;

}  // namespace

void TavrinButtonScale::onCreate() {
    localScale = transform().localScale();
}

void TavrinButtonScale::onPointerDown() {
    engine::Log::info("OnPointerDown called.");
    transform().setLocalScale(kPressedScale * localScale);
    if (SoundManager* sound = SoundManager::instance.get()) sound->PlayOneShot(sound->clickSound);
}

void TavrinButtonScale::onPointerUp() {
    engine::Log::info("OnPointerUp called.");
    transform().setLocalScale(localScale);
}
