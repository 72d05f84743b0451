#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

// Shows on its label the seconds spent in play and in the boss fight, rounded ("12s").
class PlayTimer : public engine::Component {
    ENGINE_COMPONENT(PlayTimer)
  public:
    void onStart() override;
    void update() override;

  private:
    engine::Ref<engine::UiText> playTimeText;
    float timeAcc = 0.0f;
};
