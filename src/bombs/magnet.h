#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"

// Pulls a pile bomb towards the vehicle until it is within 1 unit horizontally, then lets it
// settle as a kinematic body riding along.
class Magnet : public engine::Component {
    ENGINE_COMPONENT(Magnet)
  public:
    bool isEnabled = true;

    void onStart() override;
    void update() override;

  private:
    engine::Ref<engine::GameObject> AttractTo;
    float forceFactor = 10000.0f;
    engine::Ref<engine::Rigidbody> rb;
};
