#pragma once

#include "engine/core/component.h"

namespace Racing {

// A stone that drops once to the local height valueY and rises back at twice the speed, then
// switches itself off for good. Both arrival tests use its local position.
class DropStones : public engine::Component {
    ENGINE_COMPONENT(DropStones)
  public:
    float valueY = 0.0f;

    void onStart() override;
    void update() override;

    bool fallingDown() const { return down; }

  private:
    engine::Vec3 newPos{0.0f};
    engine::Vec3 startPos{0.0f};
    float speed = 10.0f;
    bool down = false;
};

}  // namespace Racing
