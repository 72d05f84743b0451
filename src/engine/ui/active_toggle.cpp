/*
 * Registers the component's one field for content and binds a named operation that inverts the
 * target's own active flag.
 */
#include "engine/ui/active_toggle.h"

#include "engine/content/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ActiveToggle) {
    type.field("target", &ActiveToggle::target);
}

void ActiveToggle::onCreate() {
    registerOperation("Toggle", [this] { Toggle(); });
}

void ActiveToggle::Toggle() {
    if (GameObject* object = target.get()) object->setActive(!object->activeSelf());
}

}  // namespace engine
