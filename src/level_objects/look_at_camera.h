#pragma once

#include "engine/core/component.h"

// Keeps a label facing the main camera; mirrored on its x axis so its text reads the right way
// round from the camera's side.
class LookAtCamera : public engine::Component {
    ENGINE_COMPONENT(LookAtCamera)
  public:
    void onStart() override;
    void update() override;
};
