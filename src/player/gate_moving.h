#pragma once

#include "engine/anim/animation.h"
#include "engine/core/component.h"

// Sets the playback speed of an animated gate.
class GateMoving : public engine::Component {
    ENGINE_COMPONENT(GateMoving)
  public:
    float animatorSpeed = 1.0f;

    void onStart() override;

  private:
    engine::Ref<engine::Animator> animator;
};
