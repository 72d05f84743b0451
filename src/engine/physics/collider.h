#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class btCollisionShape;

namespace engine {

// An axis-aligned box in world space.
struct WorldBox {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
};

namespace physics_detail {
struct ColliderRecord;
struct WorldState;
}  // namespace physics_detail

// A collision volume on an object. It belongs to the nearest enabled Rigidbody on its object or
// an ancestor, and is static when there is none. A trigger volume reports overlaps and pushes
// nothing. Volumes take the object's world scale.
class Collider : public Component {
  public:
    Collider();
    Collider(const Collider& other);
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool trigger);
    // Centre of the volume in the object's local space.
    Vec3 center() const { return center_; }
    void setCenter(const Vec3& center);

    Rigidbody* attachedRigidbody() const;
    Vec3 worldCenter() const { return transform().transformPoint(center_); }
    // The world box around the volume as it stands now (in the world or not), or nothing when
    // its designer values make no volume.
    std::optional<WorldBox> worldBounds() const;
    // Unique and increasing in creation order (copies included); queries and callbacks use it
    // to order colliders the same way on every run.
    uint64_t creationOrder() const { return creationOrder_; }

    void onEnable() override;
    void onDisable() override;

  protected:
    template <typename T>
    static void describeCommonFields(ComponentTypeBuilder<T>& type);
    // Designer values of the volume changed; it is rebuilt before the next step or query.
    void volumeChanged();

    // The volume at a world scale, centred on the origin; null with `error` when the designer
    // values make none.
    virtual std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale,
                                                        std::string& error) const = 0;
    // Whether the volume can be part of a body (triangle meshes are static only).
    virtual bool canJoinBody() const { return true; }

  private:
    friend struct physics_detail::WorldState;
    friend class PhysicsWorld;
    void leaveWorld();

    bool isTrigger_ = false;
    Vec3 center_{0.0f};
    uint64_t creationOrder_;
    NotCopied<physics_detail::ColliderRecord*> record_;
};

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider)
  public:
    Vec3 size() const { return size_; }
    void setSize(const Vec3& size);

    static void describeFields(ComponentTypeBuilder<BoxCollider>& type);

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale,
                                                std::string& error) const override;

  private:
    Vec3 size_{1.0f};
};

// Takes the largest of the object's three scale factors.
class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider)
  public:
    float radius() const { return radius_; }
    void setRadius(float radius);

    static void describeFields(ComponentTypeBuilder<SphereCollider>& type);

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale,
                                                std::string& error) const override;

  private:
    float radius_ = 0.5f;
};

enum class CapsuleDirection { X, Y, Z };
template <>
struct EnumNames<CapsuleDirection> {
    static constexpr std::array names{"X", "Y", "Z"};
};

// A capsule along a local axis; `height` is its full length, caps included (a height below the
// diameter gives a sphere).
class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider)
  public:
    float radius() const { return radius_; }
    void setRadius(float radius);
    float height() const { return height_; }
    void setHeight(float height);
    CapsuleDirection direction() const { return direction_; }
    void setDirection(CapsuleDirection direction);

    static void describeFields(ComponentTypeBuilder<CapsuleCollider>& type);

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale,
                                                std::string& error) const override;

  private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    CapsuleDirection direction_ = CapsuleDirection::Y;
};

// Either the convex hull of `vertices` (which may move with a body) or, with `convex` off, the
// triangle mesh given by `vertices` and `triangles` (three indices per triangle; static only).
class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider)
  public:
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<int32_t>& triangles() const { return triangles_; }
    void setGeometry(std::vector<Vec3> vertices, std::vector<int32_t> triangles = {});
    bool convex() const { return convex_; }
    void setConvex(bool convex);

    static void describeFields(ComponentTypeBuilder<MeshCollider>& type);

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale,
                                                std::string& error) const override;
    bool canJoinBody() const override { return convex_; }

  private:
    std::vector<Vec3> vertices_;
    std::vector<int32_t> triangles_;
    bool convex_ = true;
};

}  // namespace engine
