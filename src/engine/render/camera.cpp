/*
 * Picks the active camera and converts between world space and screen pixels. The view matrix
 * comes from the transform and the projection from the lens fields plus the current screen size,
 * both rebuilt on each call. Projecting a point and casting a ray apply opposite pixel mappings,
 * so they must change together.
 */
#include "engine/render/camera.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera) {
    type.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip);
}

// An enabled camera tagged MainCamera wins at once; otherwise the first enabled one found is used,
// or null if there is none.
Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* camera : Engine::current().world().findAll<Camera>()) {
        if (!camera->enabled()) continue;
        if (camera->gameObject().compareTag("MainCamera")) return camera;
        if (!first) first = camera;
    }
    return first;
}

float Camera::aspect() const {
    const int height = Input::screenHeight();
    // A zero height, which would divide by zero, yields a square aspect instead.
    return height > 0 ? float(Input::screenWidth()) / float(height) : 1.0f;
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    const Vec3 eye = t.position();
    return glm::lookAt(eye, eye + t.forward(), t.up());
}

Mat4 Camera::projectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    const Vec4 view = viewMatrix() * Vec4(world, 1.0f);
    const Vec4 clip = projectionMatrix() * view;
    // Behind the camera w is negative; the division mirrors the point, as projections do.
    const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    const Vec2 ndc(clip.x / w, clip.y / w);
    // NDC x 0.5 on an 800-pixel width gives 0.75 * 800 = 600. The third component is view-space z,
    // not clip depth.
    return Vec3((ndc.x * 0.5f + 0.5f) * float(Input::screenWidth()),
                (ndc.y * 0.5f + 0.5f) * float(Input::screenHeight()), view.z);
}

Ray Camera::screenPointToRay(const Vec2& screen) const {
    const Vec2 ndc(screen.x / float(Input::screenWidth()) * 2.0f - 1.0f,
                   screen.y / float(Input::screenHeight()) * 2.0f - 1.0f);
    const Mat4 inverse = glm::inverse(viewProjection());
    auto unproject = [&](float depth) {
        const Vec4 p = inverse * Vec4(ndc, depth, 1.0f);
        // Undoes the perspective divide, since the inverse matrix leaves w different from 1.
        return Vec3(p) / p.w;
    };
    const Vec3 nearPoint = unproject(-1.0f);
    return Ray{nearPoint, glm::normalize(unproject(1.0f) - nearPoint)};
}

}  // namespace engine
