#pragma once

#include "engine/core/component.h"
#include "engine/render/mesh_renderer.h"

#include <vector>

class Player;

// On the vehicle: the bombs of a tall stack fade with height above `solidHeight`, down to
// `faintOpacity` at `clearHeight`, so a tower never hides the gates and the road ahead in play,
// nor the boss and the bridge in the boss fight; the count and the base of the stack stay solid.
// A thrown bomb is drawn solid: the flying bombs are the show of the fight.
class StackFade : public engine::Component {
    ENGINE_COMPONENT(StackFade)
  public:
    float solidHeight = 2.5f;  // world units above the vehicle
    float clearHeight = 5.5f;
    float faintOpacity = 0.22f;

    void onStart() override;
    void lateUpdate() override;
    void onDisable() override;

    // Opacity of a stacked bomb at `height` above the vehicle.
    float opacityAt(float height) const;

  private:
    void restore();

    engine::Ref<Player> player_;
    std::vector<engine::Ref<engine::MeshRenderer>> faded_;
};
