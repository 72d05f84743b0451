/*
 * Scrolls by changing the content's anchoredPosition, then correcting it against the laid-out
 * rectangle.
 */
#include "engine/ui/scroll_list.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

#include <algorithm>

namespace engine {

bool UiScrollList::clampContent(const Rect2& viewport) {
    UiRect* rect = content.get();
    if (!rect || rect->transform().parent() != &transform()) {
        if (!reportedBadContent_)
            logErrorf("scroll list {}: content must be a child with a UiRect", gameObject().name());
        reportedBadContent_ = true;
        return false;
    }
    const Rect2 laidOut = rect->layoutIn(viewport);
    const float top = laidOut.max.y;
    // Content 500 high in a viewport of 300 may rise by 200; shorter content gets 0, which pins it
    // to the top.
    const float overflow = std::max(0.0f, laidOut.size().y - viewport.size().y);
    const float clampedTop = std::clamp(top, viewport.max.y, viewport.max.y + overflow);
    // layoutIn adds anchoredPosition unscaled, so shifting it by the difference puts the top edge
    // exactly at clampedTop.
    rect->anchoredPosition.y += clampedTop - top;
    return true;
}

void UiScrollList::scrollBy(float units, const Rect2& viewport) {
    if (UiRect* rect = content.get()) rect->anchoredPosition.y += units;
    clampContent(viewport);
}

ENGINE_REGISTER_COMPONENT(UiScrollList) {
    type.field("content", &UiScrollList::content);
}

}  // namespace engine
