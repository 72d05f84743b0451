#pragma once

#include "engine/core/component.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class Player;

// The bomb count shown over the vehicle during play. Sits on a user-interface element (an object
// with a UiRect under a canvas) that it moves, every frame, to 70 screen pixels above the
// vehicle's screen projection.
class BombCount : public engine::Component {
    ENGINE_COMPONENT(BombCount)
  public:
    static constexpr float kPixelsAboveVehicle = 70.0f;

    engine::Ref<Player> player;
    engine::Ref<engine::UiText> bombCountText;
    engine::Ref<engine::UiImage> bombCountBackground;

    // After the updates, so the label sits over where the vehicle is this frame.
    void lateUpdate() override;

  private:
    // Places the element's pivot at `screenPixels` (bottom-left origin).
    void placeAt(engine::Vec2 screenPixels);
};
