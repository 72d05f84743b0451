/*
 * Splits the UI's work between the two ends of a frame. endFrame lays the canvases out into
 * elements_, parents before children; the next beginFrame tests the pointer against that list from
 * back to front of the vector, so what is drawn last is hit first. drawList walks the same list
 * forwards and keeps its result until the next endFrame. Elements hold plain object pointers,
 * which is why beginFrame lays out again after a structural change, while the pressed object and
 * dragged list are kept across frames as Refs.
 */
#include "engine/ui/ui_system.h"

#include "engine/core/hierarchy_order.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/outline.h"
#include "engine/ui/rect.h"
#include "engine/ui/scroll_list.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/world_anchor.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

namespace {

// The first enabled T of `object`.
template <typename T>
T* enabledComponent(const GameObject& object) {
    // The cast also accepts classes derived from T. This looks at the component's own switch;
    // whether the object is active is checked in layoutNode.
    for (auto& c : object.components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled()) return t;
    return nullptr;
}

bool catchesPointer(const GameObject& object) {
    // A UiScrollList is a UiEventTrigger, so it catches the pointer here without a raycast flag.
    if (enabledComponent<UiEventTrigger>(object)) return true;
    const auto* image = enabledComponent<UiImage>(object);
    const auto* text = enabledComponent<UiText>(object);
    return (image && image->raycastTarget) || (text && text->raycastTarget);
}

// Nearest enabled T on `object` or its ancestors.
template <typename T>
T* nearestEnabled(GameObject& object) {
    for (Transform* t = &object.transform(); t; t = t->parent())
        if (T* c = enabledComponent<T>(t->gameObject())) return c;
    return nullptr;
}

void deliver(GameObject& object, void (Component::*event)()) {
    // Handlers may add or remove components; call the ones present now that are still alive.
    std::vector<Ref<Component>> targets;
    for (auto& c : object.components())
        targets.emplace_back(c.get());
    // Each target is checked just before its call, so one that an earlier handler removed or
    // disabled is passed over.
    for (auto& ref : targets)
        if (Component* c = ref.get(); c && c->isActiveAndEnabled()) (c->*event)();
}

Vec4 clipBox(const Rect2& r) {
    return {r.min.x, r.min.y, r.size().x, r.size().y};
}

}  // namespace

// Moved or resized elements are not noticed here; they wait for the layout in endFrame.
bool UiSystem::layoutIsCurrent() const {
    return laidOut_ && layoutVersion_ == engine().world().structureVersion() &&
           layoutScreen_ == Input::of(engine()).screenSize();
}

void UiSystem::layout() {
    World& world = engine().world();
    elements_.clear();
    const Vec2 screen = Input::of(engine()).screenSize();
    laidOut_ = true;
    // Set before the passes below, since clearOfOverlays and measureOverlayInsets read it.
    layoutScreen_ = screen;
    if (screen.x > 0.0f && screen.y > 0.0f) {
        layoutCanvases(world, screen);
        // The first pass uses the insets of the previous layout. When a strip 100 pixels high
        // appears, that pass still works with 0, the measurement gives 100, and a second pass
        // moves elements clear. There is no third pass, so the insets must not depend on
        // themselves.
        if (const OverlayInsets insets = measureOverlayInsets(world); insets != overlayInsets_) {
            overlayInsets_ = insets;
            elements_.clear();
            layoutCanvases(world, screen);
        }
    } else {
        overlayInsets_ = {};
    }
    // Read after the passes, so a version change made while laying out does not mark this layout
    // as stale.
    layoutVersion_ = world.structureVersion();
}

void UiSystem::layoutCanvases(World& world, Vec2 screen) {
    std::vector<UiCanvas*> canvases;
    for (UiCanvas* canvas : world.components<UiCanvas>()) {
        // The search starts at the parent so that a canvas does not find itself. A nested canvas
        // is reached as an ordinary node of the outer one; listing it here too would lay it out
        // twice.
        const Transform* parent = canvas->transform().parent();
        const bool nested = parent && parent->gameObject().getComponentInParent<UiCanvas>();
        if (!nested) canvases.push_back(canvas);
    }
    // Lower sort orders come first, so they are drawn beneath and hit last.
    sortInHierarchyOrder(
        canvases, [](const UiCanvas& a, const UiCanvas& b) { return a.sortOrder < b.sortOrder; });

    const Rect2 screenRect{{0.0f, 0.0f}, screen};
    for (UiCanvas* canvas : canvases) {
        const float scale = canvas->scaleFor(screen);
        GameObject& root = canvas->gameObject();
        const Rect2 local{{0.0f, 0.0f}, canvas->sizeFor(screen)};
        const Affine2 toScreen{Vec2(scale), Vec2(0.0f)};
        elements_.push_back({&root, local, toScreen, toScreen.apply(local), screenRect});
        for (Transform* child : root.transform().children())
            layoutNode(child->gameObject(), local, toScreen, screenRect);
    }
}

void UiSystem::layoutNode(GameObject& object, const Rect2& parentLocal,
                          const Affine2& parentToScreen, const Rect2& clip) {
    // Returning here drops the whole subtree: its objects get no element, so they are not drawn or
    // hit.
    if (!object.activeInHierarchy()) return;
    // Runs before the rectangle is read, so what place() changes on this element counts in this
    // layout. A false result hides the element and its children.
    if (auto* anchor = enabledComponent<UiWorldAnchor>(object);
        anchor && !anchor->place(parentLocal, parentToScreen))
        return;
    // An object without a UiRect hands its parent's rectangle and transform on unchanged; its own
    // scale is then not applied.
    Rect2 local = parentLocal;
    Affine2 toScreen = parentToScreen;
    if (const UiRect* rect = object.getComponent<UiRect>()) {
        const auto* keep = enabledComponent<UiKeepClearOfOverlays>(object);
        local = rect->layoutIn(keep ? clearOfOverlays(parentLocal, parentToScreen, *keep)
                                    : parentLocal);
        const Vec2 scale(object.transform().localScale());
        const Vec2 pivot = local.min + local.size() * rect->pivot;
        // The offset keeps the pivot in place: with pivot 100 and scale 2 it is -100, so 100 stays
        // at 100 and 150 goes to 200.
        toScreen = parentToScreen.after(Affine2{scale, pivot * (Vec2(1.0f) - scale)});
    }
    const Rect2 screen = toScreen.apply(local);
    // Added before its children, which puts them in front of it. The element keeps the clip it was
    // given; a scroll list narrows the clip of its children alone.
    elements_.push_back({&object, local, toScreen, screen, clip});

    Rect2 childClip = clip;
    if (auto* list = enabledComponent<UiScrollList>(object)) {
        // Clamping and grid placement move children, so both have to come before the loop that
        // lays the children out.
        list->clampContent(local);
        childClip = clip.intersect(screen);
    }
    if (auto* grid = enabledComponent<UiGridLayout>(object)) grid->arrange(local);
    for (Transform* child : object.transform().children())
        layoutNode(child->gameObject(), local, toScreen, childClip);
}

Rect2 UiSystem::clearOfOverlays(const Rect2& parentLocal, const Affine2& parentToScreen,
                                const UiKeepClearOfOverlays& keep) const {
    // Screen heights back to the parent's units (canvases scale up, never mirror).
    const auto toLocalY = [&](float screenY) {
        return (screenY - parentToScreen.offset.y) / parentToScreen.scale.y;
    };
    // On a screen 1000 high at scale 2 with no offset, a top inset of 100 gives toLocalY(900) =
    // 450, so a parent reaching 500 is cut to 450. A parent that already ends below that is left
    // as it is.
    Rect2 free = parentLocal;
    if (keep.top && overlayInsets_.top > 0.0f)
        free.max.y = std::min(free.max.y, toLocalY(layoutScreen_.y - overlayInsets_.top));
    if (keep.bottom && overlayInsets_.bottom > 0.0f)
        free.min.y = std::max(free.min.y, toLocalY(overlayInsets_.bottom));
    return free;
}

OverlayInsets UiSystem::measureOverlayInsets(World& world) const {
    OverlayInsets insets;
    for (const UiScreenOverlay* overlay : world.components<UiScreenOverlay>()) {
        const Element* e = find(overlay->gameObject());
        if (!e) continue;
        // Heights count from the bottom of the screen. A top strip from 880 to 950 on a screen
        // 1000 high gives an inset of 120, as the gap above it counts too. With several strips on
        // one edge the deepest decides.
        const Rect2 covered = e->screen.intersect({{0.0f, 0.0f}, layoutScreen_});
        if (overlay->edge == ScreenEdge::Top)
            insets.top = std::max(insets.top, layoutScreen_.y - covered.min.y);
        else
            insets.bottom = std::max(insets.bottom, covered.max.y);
    }
    return insets;
}

UiSystem::Hit UiSystem::hitTest(Vec2 position) const {
    // Elements that do not catch the pointer let it through to those behind them.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (!it->screen.contains(position) || !it->clip.contains(position)) continue;
        if (!catchesPointer(*it->object)) continue;
        UiEventTrigger* handler = nearestEnabled<UiEventTrigger>(*it->object);
        // The handler and the scroll list are looked up separately, so a press on a button inside
        // a list can still turn into a drag of that list. A null handler still blocks what lies
        // beneath.
        return {true, handler ? &handler->gameObject() : nullptr,
                nearestEnabled<UiScrollList>(*it->object)};
    }
    return {};
}

// The result points into elements_ and is good until the next layout.
const UiSystem::Element* UiSystem::find(const GameObject& object) const {
    for (const Element& e : elements_)
        if (e.object == &object) return &e;
    return nullptr;
}

const Rect2* UiSystem::screenRect(const GameObject& object) const {
    const Element* e = find(object);
    return e ? &e->screen : nullptr;
}

void UiSystem::dragTo(Vec2 position) {
    UiScrollList* list = dragList_.get();
    if (!list) return;
    // The distance counts in all directions, so a sideways move cancels the click too. Until the
    // threshold is passed lastDragPosition_ stays at the press point: a press at y = 100 moved to
    // 112 scrolls by 12 pixels, not 2.
    if (!dragging_ && glm::distance(position, pressPosition_) > kDragThresholdPixels) {
        dragging_ = true;
        clickEligible_ = false;
    }
    if (!dragging_) return;
    // Pixels become list units: 12 pixels at scale 2 scroll by 6.
    if (const Element* viewport = find(list->gameObject()))
        list->scrollBy((position.y - lastDragPosition_.y) / viewport->toScreen.scale.y,
                       viewport->local);
    lastDragPosition_ = position;
}

void UiSystem::beginFrame() {
    // The layout drawn at the end of the last frame is what the player points at; laid out again
    // only when the scene or the screen changed since (between frames, or at the first one).
    if (!layoutIsCurrent()) layout();
    const Input& input = Input::of(engine());
    const PointerState& pointer = input.pointer();
    const Hit hit = hitTest(pointer.position);
    // A press on a label or a picture is a press on the UI too, even though nothing handles it.
    pointerOverUi_ = hit.caught;
    hovered_ = hit.handler;

    if (pointer.down) {
        // Replaces what an earlier press left, also with null when nothing handles this one.
        pressed_ = hit.handler;
        dragList_ = hit.scrollList;
        pressPosition_ = lastDragPosition_ = pointer.position;
        dragging_ = false;
        clickEligible_ = true;
        if (hit.handler) deliver(*hit.handler, &Component::onPointerDown);
    }
    // The release frame counts as well, so a last quick move can still begin a drag and cancel the
    // click.
    if (pointer.held || pointer.up) dragTo(pointer.position);
    if (pointer.up) {
        GameObject* pressed = pressed_.get();
        // A handler switched off or destroyed during the press gets neither event.
        if (pressed && pressed->activeInHierarchy()) {
            deliver(*pressed, &Component::onPointerUp);
            if (clickEligible_ && hit.handler == pressed)
                deliver(*pressed, &Component::onPointerClick);
        }
        pressed_.reset();
        dragList_.reset();
        dragging_ = false;
    }
}

void UiSystem::endFrame() {
    // Done without asking layoutIsCurrent, because movement alone does not show there.
    layout();
    applySliderFills();
    drawListCurrent_ = false;
}

void UiSystem::applySliderFills() const {
    for (const Element& e : elements_)
        if (const auto* slider = enabledComponent<UiSlider>(*e.object)) slider->applyFill();
}

const UiDrawList& UiSystem::drawList() const {
    if (!drawListCurrent_) buildDrawList();
    return drawList_;
}

void UiSystem::buildDrawList() const {
    drawListCurrent_ = true;
    drawList_.clear();

    // Tints are gathered in a pass of their own because a button's image may sit on another
    // element, which can come earlier in the list.
    std::unordered_map<const UiImage*, Color> tints;
    for (const Element& e : elements_) {
        const auto* button = enabledComponent<UiButton>(*e.object);
        const UiImage* image = button ? button->tintedImage() : nullptr;
        if (!image) continue;
        // The pressed tint goes away while the held pointer is off the button and returns when it
        // comes back.
        const bool pressedOver =
            Input::of(engine()).pointerHeld() && pressed_ == e.object && hovered_ == e.object;
        if (!button->interactable)
            tints[image] = button->disabledTint;
        else if (pressedOver)
            tints[image] = button->pressedTint;
    }

    std::vector<UiVertex> shape;
    auto emit = [&](std::shared_ptr<const Image> image, const Element& e,
                    const UiOutline* outline) {
        if (shape.empty()) return;
        const Vec4 clip = clipBox(e.clip);
        // Just the last batch can be extended; joining an earlier one would break the
        // back-to-front order. Images A, B, A therefore make three batches.
        if (drawList_.batches.empty() || drawList_.batches.back().image != image ||
            drawList_.batches.back().clip != clip)
            drawList_.batches.push_back({std::move(image), clip, {}});
        // Taken after the push_back, which may move the batches in memory.
        std::vector<UiVertex>& out = drawList_.batches.back().vertices;
        if (outline)
            appendOutline(out, shape, outline->effectColor,
                          outline->effectDistance * e.toScreen.scale);
        out.insert(out.end(), shape.begin(), shape.end());
    };

    // An element's image goes before its text, so a label shows on top of a picture on the same
    // object.
    for (const Element& e : elements_) {
        const UiOutline* outline = enabledComponent<UiOutline>(*e.object);
        if (const auto* image = enabledComponent<UiImage>(*e.object)) {
            shape.clear();
            const auto tint = tints.find(image);
            image->appendGeometry(shape, e.screen,
                                  tint == tints.end() ? Color(1.0f) : tint->second);
            emit(image->picture, e, outline);
        }
        if (const auto* text = enabledComponent<UiText>(*e.object)) {
            shape.clear();
            // The text's own outline is part of `shape`, so a UiOutline on the element is drawn
            // around that as well.
            auto atlas = text->appendGeometry(shape, e.screen, e.toScreen.scale);
            emit(std::move(atlas), e, outline);
        }
    }
}

bool Ui::isPointerOverInteractive(const Engine& engine) {
    const UiSystem* ui = engine.system<UiSystem>();
    return ui && ui->isPointerOverUi();
}

}  // namespace engine
