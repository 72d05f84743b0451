#pragma once

#include "engine/content/registry.h"
#include "engine/core/component.h"

#include <array>

namespace engine {

enum class ScreenEdge { Top, Bottom };
template <>
struct EnumNames<ScreenEdge> {
    static constexpr std::array names{"Top", "Bottom"};
};

// Marks an element as a strip over one edge of the screen (an ad banner, say): while it is laid
// out, the screen from that edge to its far side is an overlay inset that elements with
// UiKeepClearOfOverlays stay out of.
class UiScreenOverlay : public Component {
    ENGINE_COMPONENT(UiScreenOverlay)
  public:
    ScreenEdge edge = ScreenEdge::Bottom;
};

// Lays the element out in its parent's rectangle less the overlay insets on the chosen edges,
// so an element anchored to the top moves down by the height of a strip shown there and back
// when the strip goes. Only the element's own placement changes (its children follow it);
// the parent's size as UiRect::size() reports it does not.
class UiKeepClearOfOverlays : public Component {
    ENGINE_COMPONENT(UiKeepClearOfOverlays)
  public:
    bool top = true;
    bool bottom = true;
};

// The screen pixels overlays cover at each edge.
struct OverlayInsets {
    float top = 0.0f;
    float bottom = 0.0f;
    bool operator==(const OverlayInsets&) const = default;
};

}  // namespace engine
