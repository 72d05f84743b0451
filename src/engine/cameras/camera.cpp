/*
 * Turns a camera component's transform and lens settings into matrices, and uses them to map
 * between world points, pixels and rays. The view comes from the object's transform and the
 * projection from the field of view, the clip distances and the engine's screen size, all computed
 * afresh at each call. The lookup of the main camera is the exception: its result is kept in one
 * file-wide record and reused while world, frame and camera set stay the same.
 */
#include "engine/cameras/camera.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/hierarchy_order.h"
#include "engine/input/input.h"

#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera) {
    type.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip);
}

namespace {

// The main camera as resolved in one frame of one world, while the world's cameras stay as they
// were.
struct MainCamera {
    const World* world = nullptr;
    int64_t frame = 0;
    uint64_t camerasVersion = 0;
    Ref<Camera> camera;
};
// There is one record for the whole process, so asking for two worlds in turn resolves again at
// each switch.
MainCamera mainCamera;

Camera* resolveMainCamera(World& world) {
    std::vector<Camera*> tagged;
    for (Camera* camera : world.components<Camera>())
        if (camera->gameObject().compareTag("MainCamera")) tagged.push_back(camera);
    return tagged.empty() ? firstInHierarchy(world.components<Camera>()) : firstInHierarchy(tagged);
}

}  // namespace

Camera* Camera::main(World& world) {
    const int64_t frame = world.time().frameCount;
    const uint64_t version = world.componentVersion<Camera>();
    // An empty reference counts as a miss, so a world without a camera is searched again at each
    // call.
    if (mainCamera.world != &world || mainCamera.frame != frame ||
        mainCamera.camerasVersion != version || !mainCamera.camera)
        mainCamera = {&world, frame, version, resolveMainCamera(world)};
    return mainCamera.camera.get();
}

float Camera::aspect() const {
    const Input& input = Input::of(engine());
    const int height = input.screenHeight();
    // A screen of zero height gives 1 here instead of a division by zero.
    return height > 0 ? float(input.screenWidth()) / float(height) : 1.0f;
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
    // Maps -1..1 to pixels: an x of 0.5 becomes 0.75, which is pixel 600 on a screen 800 wide.
    return Vec3((ndc * 0.5f + 0.5f) * Input::of(engine()).screenSize(), view.z);
}

bool Camera::sees(const Vec3& center, float radius) const {
    // The planes of the view read off the rows of the projection (w +- x, y, z >= 0 in clip space).
    const Mat4 m = viewProjection();
    const Vec4 w = glm::row(m, 3);
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {1.0f, -1.0f}) {
            const Vec4 plane = w + side * glm::row(m, axis);
            // The plane is not normalised, so the radius is scaled by the length of its normal
            // instead.
            if (glm::dot(Vec3(plane), center) + plane.w < -radius * glm::length(Vec3(plane)))
                return false;
        }
    return true;
}

Ray Camera::screenPointToRay(const Vec2& screen) const {
    const Vec2 ndc = screen / Input::of(engine()).screenSize() * 2.0f - 1.0f;
    const Mat4 inverse = glm::inverse(viewProjection());
    auto unproject = [&](float depth) {
        const Vec4 p = inverse * Vec4(ndc, depth, 1.0f);
        return Vec3(p) / p.w;
    };
    const Vec3 nearPoint = unproject(-1.0f);
    return Ray{nearPoint, glm::normalize(unproject(1.0f) - nearPoint)};
}

}  // namespace engine
