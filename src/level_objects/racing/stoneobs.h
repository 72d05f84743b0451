#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

#include <cstdint>

namespace Racing {

// Drives a stone cascade: once started (TurnOnBool, bound in the scene) it enables the
// DropStones of its children one after the other, every waitTime seconds.
class stoneobs : public engine::Component {
    ENGINE_COMPONENT(stoneobs)
  public:
    int32_t childNo = 0;
    float waitTime = 0.2f;

    void update() override;
    void TurnOnBool();

  private:
    engine::Routine DropStones();

    bool strt = false;
};

}  // namespace Racing
