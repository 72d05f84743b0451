#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

#include <cstdint>

// The coins collected in this run, counting up on their own label as they come in ("+25"), so
// the player sees the run pay before the finish adds it to the balance. Hidden while nothing is
// collected and once the level is over.
class RunCoinText : public engine::Component {
    ENGINE_COMPONENT(RunCoinText)
  public:
    engine::Ref<engine::UiText> label;
    float countSeconds = 0.4f;  // a new sum is reached in about this long

    void update() override;

    int32_t shownValue() const { return shown_; }

  private:
    int32_t shown_ = 0;
    float carry_ = 0.0f;  // fractional coins of the count-up
};
