#pragma once

#include "engine/content/registry.h"
#include "engine/core/world.h"

#include <cstdint>

namespace engine {

namespace physics_detail {
struct BodyRecord;
struct WorldState;
}  // namespace physics_detail

// Engine bookkeeping a copied component must not share (Instantiate copies components): the copy
// starts from the default value.
template <typename T>
class NotCopied {
  public:
    NotCopied() = default;
    NotCopied(const NotCopied&) {}
    NotCopied& operator=(const NotCopied&) { return *this; }
    T value{};
};

// How addForce applies its vector: Force and Acceleration act over the next physics step (they
// accumulate until it runs); Impulse and VelocityChange change the velocity at once. Force and
// Impulse depend on the mass, the other two do not.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
template <>
struct EnumNames<ForceMode> {
    static constexpr std::array names{"Force", "Acceleration", "Impulse", "VelocityChange"};
};

// Axes a body may not move along or turn about (world axes), as bit flags.
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint32_t(a) | uint32_t(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(uint32_t(a) & uint32_t(b));
}
constexpr bool any(RigidbodyConstraints c) {
    return uint32_t(c) != 0;
}

// Content writes constraints as an integer of flags or as an array of flag names
// (["FreezePositionY", "FreezeRotation"]).
template <>
struct FieldTraits<RigidbodyConstraints> {
    static constexpr const char* kName = "constraint flags (integer or array of names)";
    static bool read(const Json& j, RigidbodyConstraints& out, LoadContext&, std::string& error);
    static Json schema();
};

// A physics body. The colliders on its object and on descendants without a body of their own
// form its shape; its pose follows the object's transform when that moves, and a dynamic body
// writes its simulated pose back to the transform after each physics step. Bodies of hidden
// objects leave the simulation and return when shown, at rest.
class Rigidbody : public Component {
    ENGINE_COMPONENT(Rigidbody)
  public:
    Rigidbody() = default;
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void setMass(float mass);
    // Linear and angular drag: the velocity falls by drag × velocity per second.
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float angularDrag);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool useGravity);
    // A kinematic body is moved only through its transform; it pushes dynamic bodies and is not
    // pushed. Switching keeps the current pose; a body made dynamic starts at rest, awake.
    bool isKinematic() const { return isKinematic_; }
    void setKinematic(bool kinematic);
    // Off: the body still reports its contacts but neither pushes nor is pushed by what it
    // touches (for a body steered through others, such as a thrown projectile).
    bool contactResponse() const { return contactResponse_; }
    void setContactResponse(bool respond);
    RigidbodyConstraints constraints() const { return constraints_; }
    void setConstraints(RigidbodyConstraints constraints);

    // World-space velocities (radians per second for the angular one). A kinematic body reports
    // the velocity of its transform's motion over the last step; writes to it are ignored.
    // A body outside the simulation (hidden, or no physics world) reads as at rest.
    Vec3 velocity() const;
    void setVelocity(const Vec3& velocity);
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& angularVelocity);

    // Pose of the body's object as simulated (the transform's pose when not simulated).
    Vec3 position() const;
    Quat rotation() const;
    Vec3 worldCenterOfMass() const;

    // Forces act through the centre of mass. Kinematic bodies and bodies outside the simulation
    // ignore them.
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    // A push away from `centre`, as of a blast: the centre is first lowered by `upwardsModifier`
    // along world Y, and the push acts along the line from that point to the centre of mass. Its
    // size falls off linearly with the distance from `centre` to the centre of mass, from `force`
    // there to nothing at `radius` and beyond. A centre of mass exactly at the lowered centre is
    // pushed straight up.
    void addExplosionForce(float force, const Vec3& centre, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    // Resting bodies fall asleep until something touches, pushes or moves them.
    bool isSleeping() const;
    void wakeUp();

    static void describeFields(ComponentTypeBuilder<Rigidbody>& type);

    void onEnable() override;
    void onDisable() override;

  private:
    friend struct physics_detail::WorldState;
    friend class PhysicsWorld;
    void leaveWorld();

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool contactResponse_ = true;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    NotCopied<physics_detail::BodyRecord*> record_;
};

}  // namespace engine
