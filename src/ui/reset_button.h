#pragma once

#include "engine/core/component.h"

// Wipes the saved progress and reloads the scene.
class ResetButton : public engine::Component {
    ENGINE_COMPONENT(ResetButton)
  public:
    void OnReset();
};
