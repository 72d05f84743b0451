/*
 * Turns a world point into a UI position: the camera projects it to screen pixels, the parent's
 * mapping is undone to get local units, and the element is shifted by what separates its pivot
 * from that spot. The result says whether to show the element, not whether it moved.
 */
#include "engine/ui/world_anchor.h"

#include "engine/cameras/camera.h"
#include "engine/content/registry.h"
#include "engine/ui/rect.h"

namespace engine {

bool UiWorldAnchor::place(const Rect2& parentLocal, const Affine2& parentToScreen) {
    UiRect* rect = gameObject().getComponent<UiRect>();
    if (!rect) return true;
    const GameObject* followed = target.get();
    const Camera* camera = Camera::main(world());
    if (!followed || !camera) return false;
    const Vec3 point = followed->transform().position() + worldOffset;
    if (maxDistance > 0.0f && glm::distance(point, camera->transform().position()) > maxDistance)
        return false;
    const Vec3 projected = camera->worldToScreenPoint(point);
    if (projected.z <= 0.0f) return false;
    // A parent scaled to nothing shows nothing; leave the element where it was.
    if (parentToScreen.scale.x == 0.0f || parentToScreen.scale.y == 0.0f) return true;

    // Inverts parentToScreen, which scales and then offsets: with no screenOffset, an offset of
    // 100 and a scale of 2, pixel 500 becomes local (500 - 100) / 2 = 200.
    const Vec2 wanted =
        (Vec2(projected) + screenOffset - parentToScreen.offset) / parentToScreen.scale;
    const Rect2 current = rect->layoutIn(parentLocal);
    const Vec2 pivotNow = current.min + current.size() * rect->pivot;
    // layoutIn adds the local position to the pivot; keep it out of anchoredPosition.
    rect->anchoredPosition += wanted - pivotNow + Vec2(transform().localPosition());
    return true;
}

ENGINE_REGISTER_COMPONENT(UiWorldAnchor) {
    type.field("target", &UiWorldAnchor::target)
        .field("worldOffset", &UiWorldAnchor::worldOffset)
        .field("screenOffset", &UiWorldAnchor::screenOffset)
        .field("maxDistance", &UiWorldAnchor::maxDistance);
}

}  // namespace engine
