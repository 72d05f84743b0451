/*
 * Turns hinge, cone-twist and fixed joint components into Bullet constraints. Setters store a
 * value and report it through settingsChanged, and makeConstraint later reads the stored fields.
 * Hinge and cone-twist joints build a basis in world space and reorder its columns so that the
 * joint's axis lands on the axis Bullet uses; framesIn then expresses that frame in both bodies.
 * While record_ holds a record, changes and removal reach the physics world through it.
 */
#include "engine/physics/internal/bullet_world.h"

#include <glm/gtc/constants.hpp>

namespace engine {

using physics_detail::JointRecord;
using physics_detail::toBt;

namespace {

// Columns: `primary`, then the direction nearest `hint` at right angles to it, then their cross
// product.
btMatrix3x3 basisAlong(const Vec3& primary, const Vec3& hint) {
    Vec3 x = glm::length(primary) > 0.0f ? glm::normalize(primary) : kRight;
    Vec3 y = hint - x * glm::dot(hint, x);
    // A hint parallel to x leaves nothing to normalize, so another axis replaces it. While x.x is
    // below 0.9 in size, the part of kRight at right angles to x is at least sqrt(1 - 0.81), about
    // 0.44, long; otherwise x lies near kRight and kUp is the one far from it.
    if (glm::length(y) < 1e-4f) {
        const Vec3 other = std::abs(x.x) < 0.9f ? kRight : kUp;
        y = other - x * glm::dot(other, x);
    }
    y = glm::normalize(y);
    const Vec3 z = glm::cross(x, y);
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// The joint frame (origin at the anchor, axes given by `basis`) in each body's own frame.
std::pair<btTransform, btTransform> framesIn(const btRigidBody& a, const btRigidBody& b,
                                             const Vec3& anchor, const btMatrix3x3& basis) {
    // Both results describe one world frame as the bodies stand at this call, so a new constraint
    // starts with no error to correct and its angles count from this pose.
    const btTransform joint(basis, toBt(anchor));
    return {a.getWorldTransform().inverse() * joint, b.getWorldTransform().inverse() * joint};
}

float radians(float degrees) {
    return degrees * glm::pi<float>() / 180.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Joint

Joint::~Joint() {
    leaveWorld();
}

// The template's body is in this source file, so the joint kinds that use it have to be described
// here too.
template <typename T>
void Joint::describeCommonFields(ComponentTypeBuilder<T>& type) {
    type.field("connectedBody", &Joint::connectedBody_)
        .field("anchor", &Joint::anchor_)
        .field("axis", &Joint::axis_)
        .field("enableCollision", &Joint::enableCollision_);
}

void Joint::onEnable() {
    PhysicsWorld* world = engine().system<PhysicsWorld>();
    if (world && !record_.value) world->state_->addJoint(*this);
}

void Joint::onDisable() {
    leaveWorld();
}

// Reached from both onDisable and the destructor, so a joint that has no record must pass through
// without effect.
void Joint::leaveWorld() {
    if (JointRecord* r = record_.value) r->world.removeJoint(*r);
}

void Joint::settingsChanged() {
    if (JointRecord* r = record_.value) r->world.jointChanged(*r);
}

void Joint::setConnectedBody(Rigidbody* body) {
    connectedBody_ = body;
    settingsChanged();
}

void Joint::setAnchor(const Vec3& anchor) {
    anchor_ = anchor;
    settingsChanged();
}

void Joint::setAxis(const Vec3& axis) {
    axis_ = axis;
    settingsChanged();
}

void Joint::setEnableCollision(bool enable) {
    enableCollision_ = enable;
    settingsChanged();
}

// ---------------------------------------------------------------------------------------------
// Joint kinds

void HingeJoint::setLimits(bool useLimits, float lowerDegrees, float upperDegrees) {
    useLimits_ = useLimits;
    lowerLimit_ = lowerDegrees;
    upperLimit_ = upperDegrees;
    settingsChanged();
}

std::unique_ptr<btTypedConstraint> HingeJoint::makeConstraint(btRigidBody& own,
                                                              btRigidBody& connected,
                                                              const Vec3& worldAnchor,
                                                              const Quat& worldRotation) const {
    // Bullet turns hinges about the frames' Z axis.
    const btMatrix3x3 along = basisAlong(worldRotation * axis(), worldRotation * kUp);
    // Takes columns y, z, x of `along`, which puts the hinge axis on Z. Cycling all three keeps
    // the basis right-handed; swapping just two would give a mirror image, not a rotation.
    const btMatrix3x3 basis(along[0][1], along[0][2], along[0][0],  //
                            along[1][1], along[1][2], along[1][0],  //
                            along[2][1], along[2][2], along[2][0]);
    auto [inOwn, inConnected] = framesIn(own, connected, worldAnchor, basis);
    auto hinge = std::make_unique<btHingeConstraint>(own, connected, inOwn, inConnected);
    // A new btHingeConstraint turns freely until setLimit is called. With useLimits_ on and both
    // limits left at 0, the hinge is held at its starting angle.
    if (useLimits_) hinge->setLimit(radians(lowerLimit_), radians(upperLimit_));
    return hinge;
}

void ConeTwistJoint::setSwingAxis(const Vec3& swingAxis) {
    swingAxis_ = swingAxis;
    settingsChanged();
}

void ConeTwistJoint::setLimits(float lowTwist, float highTwist, float swing1, float swing2) {
    lowTwistLimit_ = lowTwist;
    highTwistLimit_ = highTwist;
    swing1Limit_ = swing1;
    swing2Limit_ = swing2;
    settingsChanged();
}

std::unique_ptr<btTypedConstraint> ConeTwistJoint::makeConstraint(btRigidBody& own,
                                                                  btRigidBody& connected,
                                                                  const Vec3& worldAnchor,
                                                                  const Quat& worldRotation) const {
    // Bullet twists about the frames' X axis and swings by its first span about Z, so the swing
    // axis becomes Z.
    const btMatrix3x3 along = basisAlong(worldRotation * axis(), worldRotation * swingAxis_);
    // Columns x, -z, y of `along`; the minus sign keeps the basis right-handed, since x cross -z
    // is y.
    const btMatrix3x3 basis(along[0][0], -along[0][2], along[0][1],  //
                            along[1][0], -along[1][2], along[1][1],  //
                            along[2][0], -along[2][2], along[2][1]);
    auto [inOwn, inConnected] = framesIn(own, connected, worldAnchor, basis);
    // Bullet's twist range is symmetric; the own frame is turned to the middle of ours. The
    // twist measured is of this body relative to the connected one.
    const float middle = radians(0.5f * (lowTwistLimit_ + highTwistLimit_));
    // With the default limits -20 and 70 the middle is 25 and the half range 45. Turning the own
    // frame by -25 makes the starting twist read -25, so Bullet's range of -45 to 45 lets the body
    // twist from -20 to 70. Multiplying on the right turns the frame about its own X, which leaves
    // the twist axis in place.
    inOwn.setBasis(inOwn.getBasis() * btMatrix3x3(btQuaternion(btVector3(1, 0, 0), -middle)));
    auto cone = std::make_unique<btConeTwistConstraint>(own, connected, inOwn, inConnected);
    cone->setLimit(radians(swing1Limit_), radians(swing2Limit_),
                   radians(0.5f * std::abs(highTwistLimit_ - lowTwistLimit_)));
    return cone;
}

std::unique_ptr<btTypedConstraint> FixedJoint::makeConstraint(btRigidBody& own,
                                                              btRigidBody& connected,
                                                              const Vec3& worldAnchor,
                                                              const Quat& worldRotation) const {
    // No axis or limit is read: with all relative motion locked, any frame shared by the bodies
    // holds the same pose.
    auto [inOwn, inConnected] =
        framesIn(own, connected, worldAnchor, btMatrix3x3(toBt(worldRotation)));
    return std::make_unique<btFixedConstraint>(own, connected, inOwn, inConnected);
}

// ---------------------------------------------------------------------------------------------
// Registration

void HingeJoint::describeFields(ComponentTypeBuilder<HingeJoint>& type) {
    describeCommonFields(type);
    type.field("useLimits", &HingeJoint::useLimits_)
        .field("lowerLimit", &HingeJoint::lowerLimit_)
        .field("upperLimit", &HingeJoint::upperLimit_);
}

void ConeTwistJoint::describeFields(ComponentTypeBuilder<ConeTwistJoint>& type) {
    describeCommonFields(type);
    type.field("swingAxis", &ConeTwistJoint::swingAxis_)
        .field("lowTwistLimit", &ConeTwistJoint::lowTwistLimit_)
        .field("highTwistLimit", &ConeTwistJoint::highTwistLimit_)
        .field("swing1Limit", &ConeTwistJoint::swing1Limit_)
        .field("swing2Limit", &ConeTwistJoint::swing2Limit_);
}

void FixedJoint::describeFields(ComponentTypeBuilder<FixedJoint>& type) {
    describeCommonFields(type);
}

// Registration goes through a static member because private fields such as useLimits_ can be named
// only inside the class.
ENGINE_REGISTER_COMPONENT(HingeJoint) {
    HingeJoint::describeFields(type);
}
ENGINE_REGISTER_COMPONENT(ConeTwistJoint) {
    ConeTwistJoint::describeFields(type);
}
ENGINE_REGISTER_COMPONENT(FixedJoint) {
    FixedJoint::describeFields(type);
}

}  // namespace engine
