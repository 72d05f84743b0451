/*
 * Registers the component with no content fields of its own.
 */
#include "engine/ui/event_trigger.h"

#include "engine/content/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UiEventTrigger) {}

}  // namespace engine
