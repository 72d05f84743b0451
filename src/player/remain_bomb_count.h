#pragma once

#include "engine/core/component.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

#include <cstdint>

// The boss-fight read-out of the bombs left: the count and the fraction of displayed bombs.
class RemainBombCount : public engine::Component {
    ENGINE_COMPONENT(RemainBombCount)
  public:
    engine::Ref<engine::UiSlider> slider;
    engine::Ref<engine::UiText> RemainBombText;

    void update() override;
    void setRemainBomb();

  private:
    int32_t initRemainBomb = 0;
    int32_t currentRemainBomb = 0;
};
