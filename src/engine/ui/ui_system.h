#pragma once

#include "engine/core/engine.h"
#include "engine/ui/draw.h"
#include "engine/ui/geometry.h"
#include "engine/ui/screen_overlay.h"

#include <vector>

namespace engine {

class UiScrollList;

// Lays out every canvas from the screen size, routes the primary pointer to its elements and
// builds the draw list. Register it after the input feeder (its beginFrame reads this frame's
// pointer) and before the renderer (its endFrame leaves the draw list ready for drawing).
//
// Pointer rules: the topmost raycast target under the pointer (an element with a UiEventTrigger,
// or an image or text marked raycastTarget) catches it; the nearest UiEventTrigger on it or its
// ancestors handles it. Down sends onPointerDown to the handler's components; up sends
// onPointerUp and, if the pointer is still over the same handler and no scroll drag began,
// onPointerClick. Dragging further than a few pixels from the press point scrolls the nearest
// UiScrollList and cancels the click. Hidden elements are neither drawn nor hit; elements
// outside a scroll list's viewport are clipped and not hit there.
// The layout is made once per frame, at its end, after everything has moved: elements with a
// UiWorldAnchor follow this frame's cameras and targets, and the next frame's pointer meets what
// was drawn. Strips marked UiScreenOverlay give the overlay insets; when those change, the
// layout is made again at once so elements with UiKeepClearOfOverlays leave the strips free
// (an overlay itself must not keep clear of overlays).
class UiSystem : public EngineSystem {
  public:
    void beginFrame() override;
    void endFrame() override;

    // Whether the primary pointer is over an element that catches it (a button, a scroll list,
    // an event trigger, or an image or text marked raycastTarget, such as a label or a
    // picture), as of this frame's start.
    bool isPointerOverUi() const { return pointerOverUi_; }
    // What to draw over the scene this frame, back to front. Made when first asked for after
    // the frame's layout, so a run that draws nothing (headless) never makes it.
    const UiDrawList& drawList() const;
    // The element's rectangle in screen pixels as of the last layout, or null when it was not
    // laid out (hidden, or not under a canvas).
    const Rect2* screenRect(const GameObject& object) const;
    // What the overlays covered in the last layout, in screen pixels.
    const OverlayInsets& overlayInsets() const { return overlayInsets_; }

    // Pointer movement (pixels) beyond which a press becomes a scroll drag.
    static constexpr float kDragThresholdPixels = 10.0f;

  private:
    struct Element {
        GameObject* object;
        Rect2 local;       // in its own local units
        Affine2 toScreen;  // local units to screen pixels
        Rect2 screen;
        Rect2 clip;  // screen pixels
    };
    struct Hit {
        bool caught = false;  // an element under the pointer catches it
        GameObject* handler = nullptr;
        UiScrollList* scrollList = nullptr;
    };

    // Whether the last layout still stands: nothing came, went, moved in the hierarchy or was
    // switched on or off since, and the screen kept its size.
    bool layoutIsCurrent() const;
    void layout();
    void layoutCanvases(World& world, Vec2 screen);
    void layoutNode(GameObject& object, const Rect2& parentLocal, const Affine2& parentToScreen,
                    const Rect2& clip);
    // The part of `parentLocal` that the overlays leave free on the edges `keep` asks for.
    Rect2 clearOfOverlays(const Rect2& parentLocal, const Affine2& parentToScreen,
                          const UiKeepClearOfOverlays& keep) const;
    // From the laid-out strips of the world's overlays.
    OverlayInsets measureOverlayInsets(World& world) const;
    Hit hitTest(Vec2 position) const;
    const Element* find(const GameObject& object) const;
    void dragTo(Vec2 position);
    void applySliderFills() const;
    void buildDrawList() const;

    std::vector<Element> elements_;
    bool laidOut_ = false;
    uint64_t layoutVersion_ = 0;
    Vec2 layoutScreen_{0.0f};
    OverlayInsets overlayInsets_;
    mutable UiDrawList drawList_;
    mutable bool drawListCurrent_ = false;
    bool pointerOverUi_ = false;
    Ref<GameObject> hovered_;
    Ref<GameObject> pressed_;
    Ref<UiScrollList> dragList_;
    Vec2 pressPosition_{0.0f};
    Vec2 lastDragPosition_{0.0f};
    bool dragging_ = false;
    bool clickEligible_ = false;
};

// Game-side shorthand for an engine's UI.
class Ui {
  public:
    // False when no UiSystem runs in `engine`.
    static bool isPointerOverInteractive(const Engine& engine);
};

}  // namespace engine
