#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"

// On the bodies explosions act on (enemy limbs on the bomb-target layer).
class BombTarget : public engine::Component {
    ENGINE_COMPONENT(BombTarget)
  public:
    bool disableKineticAfterBomb = false;

    void onStart() override;
    void NotifyExplode();

  private:
    engine::Ref<engine::Rigidbody> rb;
};
