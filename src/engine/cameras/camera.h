#pragma once

#include "engine/core/world.h"

namespace engine {

// A half-line in world space; `direction` has unit length.
struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};
    Vec3 point(float distance) const { return origin + direction * distance; }
};

// A perspective camera looking along its object's forward axis (+Z), up along its up axis.
// Screen positions are pixels of its engine's screen (Input::screenWidth/Height), origin at the
// bottom-left corner.
class Camera : public Component {
    ENGINE_COMPONENT(Camera)
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;

    // The camera of `world` tagged "MainCamera", else its first enabled camera; null if none.
    // Resolved once per frame, and again when cameras come or go.
    static Camera* main(World& world);

    float aspect() const;  // screen width / height
    // World to view space: x right, y up, z forward (left-handed, as the world).
    Mat4 viewMatrix() const;
    // View space to GL clip space (depth -1 at the near plane, 1 at the far plane).
    Mat4 projectionMatrix() const;
    Mat4 viewProjection() const { return projectionMatrix() * viewMatrix(); }

    // Pixels from the bottom-left corner; z is the distance in front of the camera along its
    // forward axis (negative behind it).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    // Whether a sphere may be in view, between the near and far clip planes: false only when it
    // lies wholly outside one of the six planes of the view.
    bool sees(const Vec3& center, float radius) const;
    // The ray from the near plane through a screen point (pixels, bottom-left origin).
    Ray screenPointToRay(const Vec2& screen) const;
};

}  // namespace engine
