#pragma once

#include "engine/core/component.h"

// On an explosion effect: each showing shakes the main camera briefly, weaker the farther the
// blast is from the camera.
class ExplosionShake : public engine::Component {
    ENGINE_COMPONENT(ExplosionShake)
  public:
    float amplitude = 0.25f;  // world units, for a blast right at the camera's focus
    float seconds = 0.3f;
    float reach = 40.0f;  // blasts farther than this from the camera do not shake it

    void onEnable() override;
};
