#pragma once

#include "engine/core/component.h"

namespace Racing {

// A bar that shuttles between two points, first to startPos.
class stickObs : public engine::Component {
    ENGINE_COMPONENT(stickObs)
  public:
    float moveSpeed = 3.0f;
    engine::Ref<engine::GameObject> startPos;
    engine::Ref<engine::GameObject> lastPos;

    void update() override;

  private:
    bool change = false;
};

}  // namespace Racing
