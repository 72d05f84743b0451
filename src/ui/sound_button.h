#pragma once

#include "engine/core/component.h"

// The on-screen sound switch: shows the image matching the saved setting and toggles it.
class SoundButton : public engine::Component {
    ENGINE_COMPONENT(SoundButton)
  public:
    engine::Ref<engine::GameObject> SoundEnableImage;   // shown while sound is on
    engine::Ref<engine::GameObject> SoundDisableImage;  // shown while sound is off

    void onStart() override;

    void UpdateGUI();
    void OnClick();
};
