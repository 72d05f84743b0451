#pragma once

#include "engine/ui/event_trigger.h"
#include "engine/ui/rect.h"

namespace engine {

// A vertical list: its element is the viewport, which clips its children, and dragging the
// pointer on it moves `content` (a child, usually taller than the viewport) up and down. The
// content's top edge stays between the viewport's top and the height at which the content's
// bottom edge meets the viewport's bottom; content shorter than the viewport sits at the top.
class UiScrollList : public UiEventTrigger {
    ENGINE_COMPONENT(UiScrollList)
  public:
    Ref<UiRect> content;

    // Both take the viewport's rectangle in its own local units (where `content` is laid out).
    // Moves the content up by `units` (negative: down), then clamps.
    void scrollBy(float units, const Rect2& viewport);
    // Brings the content back within its range; false when `content` is missing or not a
    // child of this object (reported once).
    bool clampContent(const Rect2& viewport);

  private:
    bool reportedBadContent_ = false;
};

}  // namespace engine
