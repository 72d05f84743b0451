#pragma once

#include "engine/core/component.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/world_anchor.h"

class Player;

// The bomb count shown over the vehicle during play. Sits on a user-interface element (an object
// with a UiRect under a canvas) that a UiWorldAnchor on the same object keeps 70 screen pixels
// above the vehicle's screen projection; the anchor is added when the object has none.
class BombCount : public engine::Component {
    ENGINE_COMPONENT(BombCount)
  public:
    static constexpr float kPixelsAboveVehicle = 70.0f;

    engine::Ref<Player> player;
    engine::Ref<engine::UiText> bombCountText;
    engine::Ref<engine::UiImage> bombCountBackground;

    void onCreate() override;
    // After the updates, so the label shows this frame's count over this frame's vehicle.
    void lateUpdate() override;

  private:
    engine::Ref<engine::UiWorldAnchor> anchor_;
};
