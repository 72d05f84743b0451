#pragma once

#include "engine/core/component.h"
#include "engine/ui/slider.h"

namespace Racing {

// A progress bar: how far the Player object has come from PlatformA, as a share of the distance
// between the two platforms, on a 0 to 100 slider.
class SliderScript : public engine::Component {
    ENGINE_COMPONENT(SliderScript)
  public:
    engine::Ref<engine::UiSlider> mainSlider;
    float platformDistance = 0.0f;
    float Progress = 0.0f;
    engine::Ref<engine::GameObject> PlatformA;
    engine::Ref<engine::GameObject> PlatformB;
    engine::Ref<engine::GameObject> Player;
    bool isPlayer = false;

    void onStart() override;
    void update() override;
};

}  // namespace Racing
