#pragma once

#include "engine/core/component.h"
#include "engine/ui/geometry.h"

namespace engine {

// The rectangle of a user-interface element, placed relative to its parent's rectangle (the
// nearest ancestor with a UiRect, or the canvas): anchors are fractions of the parent's
// rectangle, the pivot a fraction of this one; sizes and positions are in canvas units. The
// object's local position (x, y) adds to anchoredPosition and its local scale (x, y) scales the
// element and its children about the pivot, so animations can move and pulse elements.
class UiRect : public Component {
    ENGINE_COMPONENT(UiRect)
  public:
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    // Size beyond the anchors' span: the whole size when both anchors are equal.
    Vec2 sizeDelta{100.0f};
    // Pivot's offset from the point the anchors and pivot give.
    Vec2 anchoredPosition{0.0f};

    // This element's rectangle within `parent`, in the parent's local units.
    Rect2 layoutIn(const Rect2& parent) const;
    // Current size in canvas units, for the present screen size.
    Vec2 size() const;
    // Changes sizeDelta so that size() becomes `size`, anchors unchanged.
    void setSize(Vec2 size);

  private:
    Vec2 parentSize() const;
};

}  // namespace engine
