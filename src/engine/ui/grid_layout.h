#pragma once

#include "engine/core/component.h"
#include "engine/ui/font.h"
#include "engine/ui/geometry.h"

namespace engine {

// Places the active children that have a UiRect in a grid of equal cells, row by row from the
// top, `columns` to a row (children's anchors, size and position are overwritten).
class UiGridLayout : public Component {
    ENGINE_COMPONENT(UiGridLayout)
  public:
    Vec2 cellSize{200.0f, 200.0f};
    Vec2 spacing{0.0f};
    int32_t columns = 2;
    Vec2 padding{0.0f};                       // from the left (or right) edge and from the top
    TextAlignH alignment = TextAlignH::Left;  // where the rows sit across the element

    // `area` is this element's rectangle in its own local units.
    void arrange(const Rect2& area) const;
};

}  // namespace engine
