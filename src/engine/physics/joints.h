#pragma once

#include "engine/core/component.h"
#include "engine/physics/rigidbody.h"

#include <memory>

class btRigidBody;
class btTypedConstraint;

namespace engine {

namespace physics_detail {
struct JointRecord;
struct WorldState;
}  // namespace physics_detail

// A link from the body on this object to `connectedBody`, or to the fixed world when that is
// none. The anchor point and the axes are in this object's local space. The joint holds the two
// bodies in the relative pose they have when it is made (when both bodies are in the simulation);
// joined bodies do not collide with each other unless `enableCollision` is set.
class Joint : public Component {
  public:
    ~Joint() override;

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void setConnectedBody(Rigidbody* body);
    Vec3 anchor() const { return anchor_; }
    void setAnchor(const Vec3& anchor);
    Vec3 axis() const { return axis_; }
    void setAxis(const Vec3& axis);
    bool enableCollision() const { return enableCollision_; }
    void setEnableCollision(bool enable);

    void onEnable() override;
    void onDisable() override;

  protected:
    template <typename T>
    static void describeCommonFields(ComponentTypeBuilder<T>& type);
    // Designer values changed; the joint is made again before the next step.
    void settingsChanged();

    // The constraint between `own` (this object's body) and `connected`, anchored at
    // `worldAnchor`; `worldRotation` turns this object's local axes into world axes.
    virtual std::unique_ptr<btTypedConstraint> makeConstraint(btRigidBody& own,
                                                              btRigidBody& connected,
                                                              const Vec3& worldAnchor,
                                                              const Quat& worldRotation) const = 0;

  private:
    friend struct physics_detail::WorldState;
    friend class PhysicsWorld;
    void leaveWorld();

    Ref<Rigidbody> connectedBody_;
    Vec3 anchor_{0.0f};
    Vec3 axis_{1.0f, 0.0f, 0.0f};
    bool enableCollision_ = false;
    NotCopied<physics_detail::JointRecord*> record_;
};

// Turns about `axis` only, within [lowerLimit, upperLimit] degrees when `useLimits` is set.
class HingeJoint : public Joint {
    ENGINE_COMPONENT(HingeJoint)
  public:
    bool useLimits() const { return useLimits_; }
    float lowerLimit() const { return lowerLimit_; }
    float upperLimit() const { return upperLimit_; }
    void setLimits(bool useLimits, float lowerDegrees, float upperDegrees);

    static void describeFields(ComponentTypeBuilder<HingeJoint>& type);

  protected:
    std::unique_ptr<btTypedConstraint> makeConstraint(btRigidBody& own, btRigidBody& connected,
                                                      const Vec3& worldAnchor,
                                                      const Quat& worldRotation) const override;

  private:
    bool useLimits_ = false;
    float lowerLimit_ = 0.0f;
    float upperLimit_ = 0.0f;
};

// A ball joint for limbs: twists about `axis` within [lowTwistLimit, highTwistLimit] and swings
// the axis by up to swing1Limit about `swingAxis` and swing2Limit about the axis perpendicular to
// both (degrees).
class ConeTwistJoint : public Joint {
    ENGINE_COMPONENT(ConeTwistJoint)
  public:
    Vec3 swingAxis() const { return swingAxis_; }
    void setSwingAxis(const Vec3& swingAxis);
    float lowTwistLimit() const { return lowTwistLimit_; }
    float highTwistLimit() const { return highTwistLimit_; }
    float swing1Limit() const { return swing1Limit_; }
    float swing2Limit() const { return swing2Limit_; }
    void setLimits(float lowTwist, float highTwist, float swing1, float swing2);

    static void describeFields(ComponentTypeBuilder<ConeTwistJoint>& type);

  protected:
    std::unique_ptr<btTypedConstraint> makeConstraint(btRigidBody& own, btRigidBody& connected,
                                                      const Vec3& worldAnchor,
                                                      const Quat& worldRotation) const override;

  private:
    Vec3 swingAxis_{0.0f, 1.0f, 0.0f};
    float lowTwistLimit_ = -20.0f;
    float highTwistLimit_ = 70.0f;
    float swing1Limit_ = 40.0f;
    float swing2Limit_ = 40.0f;
};

// Holds the two bodies rigidly together.
class FixedJoint : public Joint {
    ENGINE_COMPONENT(FixedJoint)
  public:
    static void describeFields(ComponentTypeBuilder<FixedJoint>& type);

  protected:
    std::unique_ptr<btTypedConstraint> makeConstraint(btRigidBody& own, btRigidBody& connected,
                                                      const Vec3& worldAnchor,
                                                      const Quat& worldRotation) const override;
};

}  // namespace engine
