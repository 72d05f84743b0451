#include "level_objects/racing/slider_script.h"

#include "engine/content/registry.h"

using Racing::SliderScript;

ENGINE_REGISTER_COMPONENT(SliderScript) {
    type.field("mainSlider", &SliderScript::mainSlider)
        .field("platformDistance", &SliderScript::platformDistance)
        .field("Progress", &SliderScript::Progress)
        .field("PlatformA", &SliderScript::PlatformA)
        .field("PlatformB", &SliderScript::PlatformB)
        .field("Player", &SliderScript::Player)
        .field("isPlayer", &SliderScript::isPlayer);
}

namespace Racing {

namespace {

constexpr float kSliderMaximum = 100.0f;

}  // namespace

void SliderScript::onStart() {
    mainSlider = gameObject().getComponent<engine::UiSlider>();
    if (engine::GameObject* player = Player.get()) gameObject().setName(player->name());
    if (engine::UiSlider* slider = mainSlider.get()) {
        slider->minValue = 0.0f;
        slider->maxValue = kSliderMaximum;
        slider->wholeNumbers = false;
    }
}

void SliderScript::update() {
    engine::GameObject* a = PlatformA.get();
    engine::GameObject* b = PlatformB.get();
    engine::GameObject* player = Player.get();
    // The content check insists on both platforms and the player; without them there is no bar.
    if (!a || !b || !player) return;
    platformDistance = glm::distance(a->transform().position(), b->transform().position());
    // Platforms in one place leave no way to go: the bar stays empty rather than read NaN.
    Progress = platformDistance > 0.0f
                   ? glm::distance(player->transform().position(), a->transform().position()) /
                         platformDistance
                   : 0.0f;
    if (engine::UiSlider* slider = mainSlider.get()) slider->setValue(Progress * slider->maxValue);
}

}  // namespace Racing
