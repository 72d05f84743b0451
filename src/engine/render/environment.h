#pragma once

#include "engine/core/component.h"

namespace engine {

// The scene's light and air: one directional light with a shadow map, ambient light, the sky
// gradient behind everything and distance fog. The first active one in the scene is used;
// without one the defaults below apply.
class Environment : public Component {
    ENGINE_COMPONENT(Environment)
  public:
    // The light shines along the forward axis of this rotation (Euler degrees in content).
    Quat lightRotation = eulerToQuat(Vec3(50.0f, -30.0f, 0.0f));
    Color lightColor{1.0f, 0.96f, 0.9f, 1.0f};
    float lightIntensity = 1.0f;
    Color ambientColor{0.38f, 0.42f, 0.5f, 1.0f};

    bool shadows = true;
    float shadowStrength = 0.75f;  // 0: shadows invisible, 1: only ambient light in shadow
    float shadowDistance = 60.0f;  // shadows are drawn this far from the camera

    Color skyTopColor{0.33f, 0.58f, 0.93f, 1.0f};
    Color skyHorizonColor{0.78f, 0.88f, 0.98f, 1.0f};
    Color skyBottomColor{0.6f, 0.68f, 0.78f, 1.0f};

    bool fog = true;
    Color fogColor{0.78f, 0.88f, 0.98f, 1.0f};
    float fogStart = 60.0f;
    float fogEnd = 250.0f;

    Vec3 lightDirection() const { return lightRotation * kForward; }
};

}  // namespace engine
