/*
 * Publishes the target reference and the Toggle operation to content under these names, so button
 * bindings can call it.
 */
#include "engine/ui/active_toggle.h"

#include "engine/content/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ActiveToggle) {
    type.field("target", &ActiveToggle::target).operation("Toggle", &ActiveToggle::Toggle);
}

void ActiveToggle::Toggle() {
    if (GameObject* object = target.get()) object->setActive(!object->activeSelf());
}

}  // namespace engine
