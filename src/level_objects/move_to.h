#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

// Carries its object to `to` when StartMove is called (a scene binding, such as the start
// throw's animation event) and starts play once it is within one unit of it. The speed makes the
// trip from `from` to `to` last `time` seconds.
class MoveTo : public engine::Component {
    ENGINE_COMPONENT(MoveTo)
  public:
    engine::Ref<engine::GameObject> from;
    engine::Ref<engine::GameObject> to;
    float time = 0.5f;

    void onStart() override;
    void StartMove();

    float moveSpeed() const { return speed; }

  private:
    engine::Routine Move();

    float speed = 1.0f;
};
