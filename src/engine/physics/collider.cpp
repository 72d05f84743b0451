/*
 * Turns collider components into Bullet shapes and keeps the physics world told about them.
 * Enabling a collider registers it with the PhysicsWorld, which gives it a record; disabling or
 * destroying it takes that record out. Setters store the new value and report the change through
 * the record, while makeShape, written per collider type, turns the stored values and a world
 * scale into a shape centred on the origin. Bad values are found there and not in the setters:
 * makeShape then returns null and fills in an error text.
 */
#include "engine/physics/internal/bullet_world.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace engine {

using physics_detail::ColliderRecord;
using physics_detail::toBt;

namespace {

// Atomic, so that colliders constructed on different threads still get different numbers.
std::atomic<uint64_t> nextCreationOrder{1};

// Bullet's default collision margin, made smaller for thin volumes so it stays inside them.
constexpr float kMargin = 0.04f;
constexpr float kHullMargin = 0.01f;

float largestAbs(float a, float b) {
    return std::max(std::abs(a), std::abs(b));
}

// A triangle-mesh shape that keeps its triangles.
struct MeshStorage {
    std::unique_ptr<btTriangleMesh> mesh;
};
// Bullet's shape keeps only a pointer to the triangles. MeshStorage comes first among the bases,
// so the triangles are made before the shape and freed after it.
class OwningMeshShape : private MeshStorage, public btBvhTriangleMeshShape {
  public:
    explicit OwningMeshShape(std::unique_ptr<btTriangleMesh> triangles)
        : MeshStorage{std::move(triangles)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Collider

Collider::Collider() : creationOrder_(nextCreationOrder++) {}

// A copy takes the designer values but not the record, so it has to be registered by its own
// onEnable.
Collider::Collider(const Collider& other)
    : Component(other),
      isTrigger_(other.isTrigger_),
      center_(other.center_),
      creationOrder_(nextCreationOrder++) {}

// The record refers back to this component, so a collider that is still registered must be taken
// out before it dies.
Collider::~Collider() {
    leaveWorld();
}

template <typename T>
void Collider::describeCommonFields(ComponentTypeBuilder<T>& type) {
    type.field("isTrigger", &Collider::isTrigger_).field("center", &Collider::center_);
}

// Without a PhysicsWorld the collider stays unregistered, and one that already has a record is not
// added twice.
void Collider::onEnable() {
    PhysicsWorld* world = engine().system<PhysicsWorld>();
    if (world && !record_.value) world->state_->addCollider(*this);
}

void Collider::onDisable() {
    leaveWorld();
}

void Collider::leaveWorld() {
    if (ColliderRecord* r = record_.value) r->world.removeCollider(*r);
}

// Setting the same value returns early, because a rebuild renews the pair identity and makes
// existing contacts begin again.
void Collider::setTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    volumeChanged();
}

void Collider::setCenter(const Vec3& center) {
    center_ = center;
    volumeChanged();
}

// An unregistered collider has nothing to report: its stored values are read when a shape is next
// made.
void Collider::volumeChanged() {
    if (ColliderRecord* r = record_.value) r->world.colliderChanged(*r);
}

// Searches afresh on each call, from the collider's own object upwards. A disabled body is passed
// over, so an ancestor's enabled one can be returned instead.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* body = dynamic_cast<Rigidbody*>(c.get()); body && body->isActiveAndEnabled())
                return body;
    return nullptr;
}

// Makes a temporary shape just to ask for its box, which for a large triangle mesh means building
// its whole tree again. The error text is dropped.
std::optional<WorldBox> Collider::worldBounds() const {
    std::string error;
    const std::unique_ptr<btCollisionShape> shape = makeShape(transform().lossyScale(), error);
    if (!shape) return std::nullopt;
    btVector3 low, high;
    shape->getAabb(toBt(worldCenter(), transform().rotation()), low, high);
    return WorldBox{Vec3(low.x(), low.y(), low.z()), Vec3(high.x(), high.y(), high.z())};
}

// ---------------------------------------------------------------------------------------------
// Shapes

void BoxCollider::setSize(const Vec3& size) {
    size_ = size;
    volumeChanged();
}

// Negative sizes and mirrored scales count by magnitude. Size (1, 1, 0.1) at scale (2, 1, -1)
// gives half extents (1, 0.5, 0.05).
std::unique_ptr<btCollisionShape> BoxCollider::makeShape(const Vec3& scale,
                                                         std::string& error) const {
    const Vec3 half = glm::abs(size_ * scale) * 0.5f;
    const float thinnest = std::min({half.x, half.y, half.z});
    if (!(thinnest > 0.0f)) {
        error = fmt::format("size ({}, {}, {}) at scale ({}, {}, {}) has no volume", size_.x,
                            size_.y, size_.z, scale.x, scale.y, scale.z);
        return nullptr;
    }
    auto box = std::make_unique<btBoxShape>(toBt(half));
    // A box's margin lies inside its half extents. With the thinnest at 0.05 it becomes 0.025
    // instead of 0.04, leaving a core of positive thickness.
    box->setMargin(std::min(kMargin, thinnest * 0.5f));
    return box;
}

void SphereCollider::setRadius(float radius) {
    radius_ = radius;
    volumeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::makeShape(const Vec3& scale,
                                                            std::string& error) const {
    // Radius 0.5 at scale (1, -3, 2) gives 1.5, as the sign of a scale factor is ignored.
    const float radius = radius_ * std::max(largestAbs(scale.x, scale.y), std::abs(scale.z));
    // Written as a negation so that a NaN radius is refused too.
    if (!(radius > 0.0f)) {
        error = fmt::format("radius {} at the object's scale is not positive", radius_);
        return nullptr;
    }
    return std::make_unique<btSphereShape>(radius);
}

void CapsuleCollider::setRadius(float radius) {
    radius_ = radius;
    volumeChanged();
}

void CapsuleCollider::setHeight(float height) {
    height_ = height;
    volumeChanged();
}

void CapsuleCollider::setDirection(CapsuleDirection direction) {
    direction_ = direction;
    volumeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::makeShape(const Vec3& scale,
                                                             std::string& error) const {
    const int axis = int(direction_);
    // Checked before the axis is used as an index into the scale.
    if (axis < 0 || axis > 2) {
        error = fmt::format("direction {} is not 0 (X), 1 (Y) or 2 (Z)", axis);
        return nullptr;
    }
    // The two axes across the capsule, wrapping round: Y (1) uses 2 and 0. With radius 0.5, height
    // 2 and scale (1, 3, 2), the radius is 1 and the length 6.
    const float radius = radius_ * largestAbs(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    const float length = height_ * std::abs(scale[axis]);
    if (!(radius > 0.0f)) {
        error = fmt::format("radius {} at the object's scale is not positive", radius_);
        return nullptr;
    }
    // Bullet takes the distance between the cap centres, not the full length: length 6 with radius
    // 1 gives 4.
    const float between = std::max(0.0f, length - 2.0f * radius);
    switch (direction_) {
        case CapsuleDirection::X:
            return std::make_unique<btCapsuleShapeX>(radius, between);
        case CapsuleDirection::Y:
            return std::make_unique<btCapsuleShape>(radius, between);
        case CapsuleDirection::Z:
            break;
    }
    return std::make_unique<btCapsuleShapeZ>(radius, between);
}

void MeshCollider::setGeometry(std::vector<Vec3> vertices, std::vector<int32_t> triangles) {
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    volumeChanged();
}

void MeshCollider::setConvex(bool convex) {
    convex_ = convex;
    volumeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::makeShape(const Vec3& scale,
                                                          std::string& error) const {
    if (vertices_.empty()) {
        error = "has no vertices";
        return nullptr;
    }
    // A hull ignores the triangle indices, so they may be empty or invalid here.
    if (convex_) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const Vec3& v : vertices_)
            hull->addPoint(toBt(v * scale), false);
        // The points were added with bounds updates off, to avoid one per point, so the bounds
        // must be computed here.
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        hull->setMargin(kHullMargin);
        return hull;
    }
    if (triangles_.empty() || triangles_.size() % 3 != 0) {
        error = fmt::format("needs three triangle indices per triangle, got {}", triangles_.size());
        return nullptr;
    }
    auto mesh = std::make_unique<btTriangleMesh>();
    for (size_t i = 0; i < triangles_.size(); i += 3) {
        btVector3 corners[3];
        for (size_t k = 0; k < 3; ++k) {
            const int32_t index = triangles_[i + k];
            // Indices are checked here because setGeometry accepts anything. One bad index refuses
            // the whole mesh.
            if (index < 0 || size_t(index) >= vertices_.size()) {
                error = fmt::format("triangle index {} at {} is out of range ({} vertices)", index,
                                    i + k, vertices_.size());
                return nullptr;
            }
            corners[k] = toBt(vertices_[size_t(index)] * scale);
        }
        // The corners are copied with the scale already applied, so the shape does not depend on
        // vertices_ afterwards.
        mesh->addTriangle(corners[0], corners[1], corners[2]);
    }
    return std::make_unique<OwningMeshShape>(std::move(mesh));
}

// ---------------------------------------------------------------------------------------------
// Registration

void BoxCollider::describeFields(ComponentTypeBuilder<BoxCollider>& type) {
    // Being a static member, describeFields can name the private fields that the registration
    // blocks below pass on to it.
    describeCommonFields(type);
    type.field("size", &BoxCollider::size_);
}

void SphereCollider::describeFields(ComponentTypeBuilder<SphereCollider>& type) {
    describeCommonFields(type);
    type.field("radius", &SphereCollider::radius_);
}

void CapsuleCollider::describeFields(ComponentTypeBuilder<CapsuleCollider>& type) {
    describeCommonFields(type);
    type.field("radius", &CapsuleCollider::radius_)
        .field("height", &CapsuleCollider::height_)
        .field("direction", &CapsuleCollider::direction_);
}

void MeshCollider::describeFields(ComponentTypeBuilder<MeshCollider>& type) {
    describeCommonFields(type);
    type.field("vertices", &MeshCollider::vertices_)
        .field("triangles", &MeshCollider::triangles_)
        .field("convex", &MeshCollider::convex_);
}

ENGINE_REGISTER_COMPONENT(BoxCollider) {
    BoxCollider::describeFields(type);
}
ENGINE_REGISTER_COMPONENT(SphereCollider) {
    SphereCollider::describeFields(type);
}
ENGINE_REGISTER_COMPONENT(CapsuleCollider) {
    CapsuleCollider::describeFields(type);
}
ENGINE_REGISTER_COMPONENT(MeshCollider) {
    MeshCollider::describeFields(type);
}

}  // namespace engine
