#pragma once

#include "engine/core/engine.h"

namespace engine {

// Shows or hides another object from a button: the "Toggle" operation flips the target's own
// active flag. Nothing happens while the target is unset or destroyed.
class ActiveToggle : public Component {
    ENGINE_COMPONENT(ActiveToggle)
  public:
    Ref<GameObject> target;

    void Toggle();
};

}  // namespace engine
