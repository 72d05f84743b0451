#pragma once

#include "engine/core/component.h"

namespace engine {

// Makes its element take pointer presses. A press on the element (or on a raycast-target child
// without a handler of its own) is delivered to every enabled component of this object through
// onPointerDown, onPointerUp and, when released over the same element, onPointerClick. Derive
// from it to react to presses on an element that is not a button.
class UiEventTrigger : public Component {
    ENGINE_COMPONENT(UiEventTrigger)
};

}  // namespace engine
