#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

class Player;

// On the play camera: pulls the camera back and up as the bomb stack grows taller, so the road
// ahead stays in view over the pile, and eases back as it shrinks. The camera's own
// followOffset, as loaded, is the offset for a flat stack.
class StackCamera : public engine::Component {
    ENGINE_COMPONENT(StackCamera)
  public:
    engine::Ref<Player> player;
    // Offset added per world unit of stack height above `flatHeight`.
    engine::Vec3 offsetPerUnit{0.0f, 1.1f, -1.2f};
    float flatHeight = 1.5f;  // stack heights up to this leave the camera where it is
    float maxHeight = 14.0f;  // taller stacks pull the camera no farther
    float smoothing = 0.5f;   // seconds to close about two thirds of a change

    void onStart() override;
    void lateUpdate() override;

    // Height of the highest displayed bomb above the vehicle, in world units.
    float stackHeight() const;
    float followedHeight() const { return followed_; }

  private:
    engine::Vec3 flatOffset_{0.0f};
    float followed_ = 0.0f;
};
