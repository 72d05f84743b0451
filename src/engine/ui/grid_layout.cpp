/*
 * Lays out a grid by writing into its children's UiRect fields rather than returning rectangles,
 * so the result takes effect when those children are next laid out.
 */
#include "engine/ui/grid_layout.h"

#include "engine/content/registry.h"
#include "engine/ui/rect.h"

#include <algorithm>

namespace engine {

void UiGridLayout::arrange(const Rect2& area) const {
    // At least one column, which also keeps the division by perRow below valid.
    const int perRow = std::max(columns, 1);
    const float rowWidth = float(perRow) * cellSize.x + float(perRow - 1) * spacing.x;
    float left = area.min.x + padding.x;
    if (alignment == TextAlignH::Center) left = area.center().x - rowWidth * 0.5f;
    if (alignment == TextAlignH::Right) left = area.max.x - padding.x - rowWidth;
    const Vec2 topLeft(area.min.x, area.max.y);

    // Counts placed children only, so an inactive one leaves no gap. With 2 columns the third
    // placed child has index 2: row 1, column 0.
    int index = 0;
    for (Transform* child : transform().children()) {
        if (!child->gameObject().activeSelf()) continue;
        UiRect* rect = child->gameObject().getComponent<UiRect>();
        if (!rect) continue;
        const int row = index / perRow;
        const int column = index % perRow;
        ++index;
        const Vec2 cellTopLeft(left + float(column) * (cellSize.x + spacing.x),
                               area.max.y - padding.y - float(row) * (cellSize.y + spacing.y));
        rect->anchorMin = rect->anchorMax = Vec2(0.0f, 1.0f);
        rect->sizeDelta = cellSize;
        // Moves from the cell's corner to the child's pivot: a centred pivot in a 200 by 200 cell
        // lies 100 right and 100 down.
        rect->anchoredPosition =
            cellTopLeft - topLeft +
            Vec2(rect->pivot.x * cellSize.x, -(1.0f - rect->pivot.y) * cellSize.y);
    }
}

ENGINE_REGISTER_COMPONENT(UiGridLayout) {
    type.field("cellSize", &UiGridLayout::cellSize)
        .field("spacing", &UiGridLayout::spacing)
        .field("columns", &UiGridLayout::columns)
        .field("padding", &UiGridLayout::padding)
        .field("alignment", &UiGridLayout::alignment);
}

}  // namespace engine
