#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/ui/text.h"

#include <cstdint>

// Shows on its label the frames drawn in each interval (per second by default).
class FpsText : public engine::Component {
    ENGINE_COMPONENT(FpsText)
  public:
    void onStart() override;
    void update() override;

  private:
    engine::Routine UpdateFpsText();

    engine::Ref<engine::UiText> myText;
    float interval = 1.0f;
    int32_t frameCount = 0;
};
