#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"

// Lifts a balloon: a continuous upward force on its body every physics step.
class BallonFloat : public engine::Component {
    ENGINE_COMPONENT(BallonFloat)
  public:
    float floatForce = 0.0f;

    void onStart() override;
    void fixedUpdate() override;

  private:
    engine::Ref<engine::Rigidbody> rb;
};
