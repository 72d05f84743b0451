#pragma once

#include "engine/core/component.h"

namespace Racing {

// Spins about its own up axis at 140 degrees per second, clockwise seen from above.
class punch : public engine::Component {
    ENGINE_COMPONENT(punch)
  public:
    void update() override;
};

}  // namespace Racing
