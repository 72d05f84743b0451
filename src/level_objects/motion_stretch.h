#pragma once

#include "engine/core/component.h"

// A breathing stretch: every physics step adds a sine-shaped step to the x and y scale.
class motionStretch : public engine::Component {
    ENGINE_COMPONENT(motionStretch)
  public:
    float speed = 1.0f;
    float magnitude = 1.0f;

    void fixedUpdate() override;

  private:
    float change = 0.0f;
};
