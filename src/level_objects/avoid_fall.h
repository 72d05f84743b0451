#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"

// Keeps a prop's body kinematic until play starts, so it neither falls nor is pushed before.
class AvoidFall : public engine::Component {
    ENGINE_COMPONENT(AvoidFall)
  public:
    void onStart() override;
    // Hands the prop to physics.
    void OnGameStart();

  private:
    engine::Ref<engine::Rigidbody> rb;
};
