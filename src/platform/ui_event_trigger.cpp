/*
 * Registers UiEventTrigger as a component, listing no fields for it.
 */
#include "platform/ui_event_trigger.h"

#include "platform/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UiEventTrigger) {}

}  // namespace engine
