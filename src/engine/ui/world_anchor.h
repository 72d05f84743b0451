#pragma once

#include "engine/core/component.h"
#include "engine/ui/geometry.h"

namespace engine {

// Keeps a UI element over a point in the world, such as a health bar above an enemy: each layout
// puts the element's pivot where the main camera sees `target` plus `worldOffset`, moved by
// `screenOffset` pixels. The object's local position still adds on top, so animations can bob
// the element. While the point is behind the camera, or there is no target or camera, the
// element and its children are neither drawn nor hit; the object stays active.
// Needs a UiRect on the same object; without one the anchor does nothing.
class UiWorldAnchor : public Component {
    ENGINE_COMPONENT(UiWorldAnchor)
  public:
    Ref<GameObject> target;
    Vec3 worldOffset{0.0f};
    Vec2 screenOffset{0.0f};   // pixels, y up
    float maxDistance = 0.0f;  // farther from the camera than this it does not show; 0: no limit

    // Called by the UI layout with the parent's rectangle (its local units) and the mapping of
    // those units to screen pixels. Sets the UiRect's anchoredPosition; false when the element
    // must not show this frame.
    bool place(const Rect2& parentLocal, const Affine2& parentToScreen);
};

}  // namespace engine
