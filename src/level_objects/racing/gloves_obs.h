#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"

#include <cstdint>

namespace Racing {

// An arm that eases to the next quarter turn, spins for two seconds, then eases on to the
// quarter turn after.
class glovesObs : public engine::Component {
    ENGINE_COMPONENT(glovesObs)
  public:
    bool rotate = true;
    bool handleScale = true;
    float speed = -60.0f;  // degrees per second while spinning

    void update() override;
    // Target yaw of the current easing, in degrees.
    int32_t targetYaw() const { return value; }

  private:
    engine::Routine stoprot();

    int32_t value = -90;
};

}  // namespace Racing
