/*
 * Works out element rectangles from anchors, pivot and offsets. layoutIn uses the parent rectangle
 * it is handed, while size and setSize find the parent's size by walking up the hierarchy, so they
 * need no layout to have run.
 */
#include "engine/ui/rect.h"

#include "engine/content/registry.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"

namespace engine {

Rect2 UiRect::layoutIn(const Rect2& parent) const {
    const Vec2 anchorLow = parent.min + anchorMin * parent.size();
    const Vec2 anchorHigh = parent.min + anchorMax * parent.size();
    // Anchors 0 and 1 in a parent 1000 wide with sizeDelta -40 give 960; with pivot 0.5 and no
    // offset the rectangle runs from 20 to 980.
    const Vec2 size = anchorHigh - anchorLow + sizeDelta;
    const Vec2 pivotPoint = anchorLow + (anchorHigh - anchorLow) * pivot + anchoredPosition +
                            Vec2(transform().localPosition());
    return {pivotPoint - size * pivot, pivotPoint + size * (Vec2(1.0f) - pivot)};
}

Vec2 UiRect::size() const {
    return (anchorMax - anchorMin) * parentSize() + sizeDelta;
}

void UiRect::setSize(Vec2 size) {
    sizeDelta = size - (anchorMax - anchorMin) * parentSize();
}

Vec2 UiRect::parentSize() const {
    const Vec2 screen = Input::of(engine()).screenSize();
    // Ancestors with neither component are skipped. rect->size() repeats the walk from that
    // ancestor.
    for (Transform* t = transform().parent(); t; t = t->parent()) {
        if (auto* canvas = t->gameObject().getComponent<UiCanvas>()) return canvas->sizeFor(screen);
        if (auto* rect = t->gameObject().getComponent<UiRect>()) return rect->size();
    }
    return screen;
}

ENGINE_REGISTER_COMPONENT(UiRect) {
    type.field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("pivot", &UiRect::pivot)
        .field("sizeDelta", &UiRect::sizeDelta)
        .field("anchoredPosition", &UiRect::anchoredPosition);
}

}  // namespace engine
