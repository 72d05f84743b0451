/*
 * Registers the outline's colour and distance as named fields of its component type.
 */
#include "engine/ui/outline.h"

#include "engine/content/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UiOutline) {
    type.field("effectColor", &UiOutline::effectColor)
        .field("effectDistance", &UiOutline::effectDistance);
}

}  // namespace engine
