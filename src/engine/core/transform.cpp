/*
 * Keeps the parent-child tree of poses and derives world poses from local ones on demand. Setters
 * write local values and call markDirty, which stamps the transform and flags its subtree; readers
 * go through updateCache, which rebuilds flagged ancestors first. World-space setters convert into
 * the parent's space and store local values. Tree edits also bump the world's structure version.
 */
#include "engine/core/transform.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

#include <algorithm>

namespace engine {

namespace {
// Starts at the stamp every transform is born with, so the first change gets 2 and is seen as
// newer.
uint64_t lastPoseStamp = 1;
}

void Transform::markDirty() {
    poseStamp_ = ++lastPoseStamp;
    invalidateCache();
}

// Stopping at a dirty node relies on one rule: below a dirty node everything is dirty. updateCache
// keeps it by cleaning the parent before the child, so a clean node has only clean ancestors.
void Transform::invalidateCache() {
    if (dirty_) return;  // descendants of a dirty node are dirty already
    dirty_ = true;
    for (Transform* child : children_)
        child->invalidateCache();
}

// The largest stamp on the path to the root. With own stamp 5 and a parent moved at 9 the version
// is 9; re-parenting takes a fresh stamp above all earlier ones, so the version rises even under a
// parent that has not moved for long.
uint64_t Transform::poseVersion() const {
    uint64_t version = poseStamp_;
    for (const Transform* p = parent_; p; p = p->parent_)
        version = std::max(version, p->poseStamp_);
    return version;
}

void Transform::updateCache() const {
    if (!dirty_) return;
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    if (parent_) {
        parent_->updateCache();
        localToWorld_ = parent_->localToWorld_ * local;
        // Rotations are composed on their own because the matrix also carries scale and could not
        // be read back as a pure rotation.
        worldRotation_ = parent_->worldRotation_ * localRotation_;
    } else {
        localToWorld_ = local;
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
}

void Transform::setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    markDirty();
}
void Transform::setLocalRotation(const Quat& r) {
    localRotation_ = glm::normalize(r);
    markDirty();
}
void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    markDirty();
}

const Mat4& Transform::localToWorld() const {
    updateCache();
    return localToWorld_;
}

Vec3 Transform::position() const {
    return Vec3(localToWorld()[3]);
}

Quat Transform::rotation() const {
    updateCache();
    return worldRotation_;
}

// Multiplies scales per axis up the chain, so 2 above 3 gives 6. Rotations between the levels are
// ignored, hence the result is approximate when a rotated child sits under a non-uniform scale.
Vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const Vec3& p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

void Transform::setRotation(const Quat& r) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

// Writes both values before a single markDirty, so the subtree is invalidated and stamped once
// instead of twice.
void Transform::setPositionAndRotation(const Vec3& p, const Quat& r) {
    if (parent_) {
        localPosition_ = parent_->inverseTransformPoint(p);
        localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * r);
    } else {
        localPosition_ = p;
        localRotation_ = glm::normalize(r);
    }
    markDirty();
}

void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
    const Vec3 direction = target - position();
    if (glm::length(direction) < 1e-6f) return;
    const Vec3 dir = glm::normalize(direction);
    Vec3 up = worldUp;
    // Within about 0.8 degrees of the up axis the cross product behind the look rotation
    // degenerates, so another axis stands in for up.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = kForward;
    setRotation(glm::quatLookAtLH(dir, up));
}

void Transform::setParent(Transform* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    Vec3 worldPos{}, worldScale{};
    Quat worldRot{};
    // Must be read before the links change, since these values are computed through the old
    // parent.
    if (keepWorldPose) {
        worldPos = position();
        worldRot = rotation();
        worldScale = lossyScale();
    }
    World& world = owner_->world();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    } else {
        world.setRoot(*owner_, false);
    }
    parent_ = newParent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        world.setRoot(*owner_, true);
    }
    dirty_ = false;  // the new parent may be dirty while this subtree is not: propagate again
    markDirty();
    if (keepWorldPose) {
        const Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3(1.0f);
        // Divides the parent's scale out: world scale 6 under a parent of 2 gives local 3. On an
        // axis where the parent's scale is 0 no local value could restore the world scale, so it
        // is stored as is.
        localScale_ = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                           parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                           parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
        setPositionAndRotation(worldPos, worldRot);
    }
    ++world.structureVersion_;
    owner_->refreshActiveInHierarchy();
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    // Clamped after the removal, so the upper bound is the last place: with 3 siblings, index 9
    // becomes 2. A negative index becomes 0.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
    ++owner_->world().structureVersion_;
}

// Walks one name per step: "Body/Head" looks for a child "Body", then for "Head" below it. Among
// children of equal name only the first is followed, without backtracking. An empty path returns
// this transform.
Transform* Transform::find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->children_)
            if (child->owner_->name() == name) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

// The walk starts at this transform, so a transform counts as a child of itself.
bool Transform::isChildOf(const Transform& ancestor) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return t;
}

}  // namespace engine
