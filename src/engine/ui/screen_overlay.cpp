/*
 * Registers the overlay components' fields by name; the UI system reads them during layout.
 */
#include "engine/ui/screen_overlay.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UiScreenOverlay) {
    type.field("edge", &UiScreenOverlay::edge);
}

ENGINE_REGISTER_COMPONENT(UiKeepClearOfOverlays) {
    type.field("top", &UiKeepClearOfOverlays::top).field("bottom", &UiKeepClearOfOverlays::bottom);
}

}  // namespace engine
