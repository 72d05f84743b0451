/*
 * Connects a Rigidbody component to its Bullet body through the record in record_. Without a
 * record, velocities read as zero and attempts to set them are dropped; with a record but no body
 * yet, they are kept in the record; once the body exists, they are read from and written to
 * Bullet. Settings are stored in the component first and then reported to the world, so they also
 * last while there is no record. Freeze flags are read from JSON either as a number or as a list
 * of names.
 */
#include "engine/physics/internal/bullet_world.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

using physics_detail::BodyRecord;
using physics_detail::toBt;
using physics_detail::toQuat;
using physics_detail::toVec3;

namespace {
// Both the schema and the reader use this table, so a new row extends the two together. The array
// size must match the rows: a missing row would leave a null name.
constexpr std::array<std::pair<const char*, RigidbodyConstraints>, 9> kConstraintNames{{
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
}};
}  // namespace

Json FieldTraits<RigidbodyConstraints>::schema() {
    Json names = Json::array();
    for (const auto& [name, flags] : kConstraintNames)
        names.push_back(name);
    return Json{{"anyOf", Json::array({Json{{"type", "integer"},
                                            {"minimum", 0},
                                            {"maximum", uint32_t(RigidbodyConstraints::FreezeAll)}},
                                       Json{{"type", "array"}, {"items", {{"enum", names}}}}})}};
}

bool FieldTraits<RigidbodyConstraints>::read(const Json& j, RigidbodyConstraints& out, LoadContext&,
                                             std::string& error) {
    if (j.is_number_integer()) {
        const int64_t bits = j.get<int64_t>();
        // Tested in 64 bits before narrowing: 4294967296 cut to 32 bits would become 0 and pass as
        // no constraints.
        if (bits < 0 || (uint64_t(bits) & ~uint64_t(RigidbodyConstraints::FreezeAll)) != 0) {
            error = fmt::format("{} is not a combination of constraint flags", bits);
            return false;
        }
        out = RigidbodyConstraints(uint32_t(bits));
        return true;
    }
    if (!j.is_array()) {
        error = std::string("expected ") + kName + ", got " + jsonKindName(j);
        return false;
    }
    // An empty list therefore gives None, and a repeated name changes nothing because the flags
    // are combined. `out` is written only after the whole list has been read, so a bad entry
    // leaves it untouched.
    RigidbodyConstraints flags = RigidbodyConstraints::None;
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& name = j[i];
        auto found = std::find_if(kConstraintNames.begin(), kConstraintNames.end(), [&](auto& n) {
            // The type is tested first because get<std::string> throws on anything else; a number
            // in the list thus ends in the error below.
            return name.is_string() && name.get<std::string>() == n.first;
        });
        if (found == kConstraintNames.end()) {
            error = fmt::format("/{}: {} is not a constraint flag name", i, name.dump());
            return false;
        }
        flags = flags | found->second;
    }
    out = flags;
    return true;
}

void Rigidbody::describeFields(ComponentTypeBuilder<Rigidbody>& type) {
    type.field("mass", &Rigidbody::mass_)
        .field("drag", &Rigidbody::drag_)
        .field("angularDrag", &Rigidbody::angularDrag_)
        .field("useGravity", &Rigidbody::useGravity_)
        .field("isKinematic", &Rigidbody::isKinematic_)
        .field("constraints", &Rigidbody::constraints_);
}

ENGINE_REGISTER_COMPONENT(Rigidbody) {
    Rigidbody::describeFields(type);
}

Rigidbody::~Rigidbody() {
    leaveWorld();
}

void Rigidbody::onEnable() {
    PhysicsWorld* world = engine().system<PhysicsWorld>();
    if (world && !record_.value) world->state_->addBody(*this);
}

void Rigidbody::onDisable() {
    leaveWorld();
}

void Rigidbody::leaveWorld() {
    if (BodyRecord* r = record_.value) r->world.removeBody(*r);
}

void Rigidbody::setMass(float mass) {
    mass_ = mass;
    if (BodyRecord* r = record_.value) r->world.bodySettingsChanged(*r);
}

void Rigidbody::setDrag(float drag) {
    drag_ = drag;
    if (BodyRecord* r = record_.value) r->world.bodySettingsChanged(*r);
}

void Rigidbody::setAngularDrag(float angularDrag) {
    angularDrag_ = angularDrag;
    if (BodyRecord* r = record_.value) r->world.bodySettingsChanged(*r);
}

void Rigidbody::setUseGravity(bool useGravity) {
    useGravity_ = useGravity;
    if (BodyRecord* r = record_.value) r->world.bodySettingsChanged(*r);
}

void Rigidbody::setKinematic(bool kinematic) {
    // Setting the same value again must not reach motionTypeChanged. The new flag is stored before
    // that call, so the world finds it already in place.
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    if (BodyRecord* r = record_.value) r->world.motionTypeChanged(*r);
}

void Rigidbody::setContactResponse(bool respond) {
    if (respond == contactResponse_) return;
    contactResponse_ = respond;
    if (BodyRecord* r = record_.value) r->world.bodySettingsChanged(*r);
}

void Rigidbody::setConstraints(RigidbodyConstraints constraints) {
    constraints_ = constraints;
    if (BodyRecord* r = record_.value) r->world.bodySettingsChanged(*r);
}

Vec3 Rigidbody::velocity() const {
    const BodyRecord* r = record_.value;
    if (!r) return Vec3(0.0f);
    return r->body ? toVec3(r->body->getLinearVelocity()) : r->initialVelocity;
}

void Rigidbody::setVelocity(const Vec3& velocity) {
    BodyRecord* r = record_.value;
    if (!r || isKinematic_) return;
    // Restricted before the branch, so a velocity kept for later obeys the constraints just as one
    // given to the body does.
    const Vec3 allowed = velocity * physics_detail::linearFreedom(constraints_);
    if (!r->body) {
        r->initialVelocity = allowed;
        return;
    }
    r->world.wake(*r);
    r->body->setLinearVelocity(toBt(allowed));
    // Bullet does not wake a sleeping body when its velocity is set, so without this the new
    // velocity would have no effect until something else woke it.
    r->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
    const BodyRecord* r = record_.value;
    if (!r) return Vec3(0.0f);
    return r->body ? toVec3(r->body->getAngularVelocity()) : r->initialAngularVelocity;
}

void Rigidbody::setAngularVelocity(const Vec3& angularVelocity) {
    BodyRecord* r = record_.value;
    if (!r || isKinematic_) return;
    const Vec3 allowed = angularVelocity * physics_detail::angularFreedom(constraints_);
    if (!r->body) {
        r->initialAngularVelocity = allowed;
        return;
    }
    r->world.wake(*r);
    r->body->setAngularVelocity(toBt(allowed));
    r->body->activate(true);
}

Vec3 Rigidbody::position() const {
    const BodyRecord* r = record_.value;
    if (!r || !r->body) return transform().position();
    const btTransform& frame = r->body->getWorldTransform();
    // Bullet's frame sits at the centre of mass, so the rotated offset is taken off again. With
    // the offset (0, 1, 0), a body turned 90 degrees about Z and its frame at (0, 5, 0), the
    // offset becomes (-1, 0, 0) and the position is (1, 5, 0).
    return toVec3(frame.getOrigin()) - toQuat(frame.getRotation()) * r->centerOfMass;
}

Quat Rigidbody::rotation() const {
    const BodyRecord* r = record_.value;
    if (!r || !r->body) return transform().rotation();
    return toQuat(r->body->getWorldTransform().getRotation());
}

Vec3 Rigidbody::worldCenterOfMass() const {
    const BodyRecord* r = record_.value;
    if (!r || !r->body) return transform().position();
    return toVec3(r->body->getWorldTransform().getOrigin());
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
    BodyRecord* r = record_.value;
    if (!r || isKinematic_) return;
    switch (mode) {
        case ForceMode::Force:
            r->force += force;
            break;
        case ForceMode::Acceleration:
            r->acceleration += force;
            break;
        case ForceMode::Impulse:
            // Impulses act at once, while the two modes above add up in the record. An impulse of
            // 10 on mass 2 adds 5 to the velocity, and the lower bound on mass avoids dividing by
            // zero. Going through setVelocity applies the constraints and wakes the body.
            setVelocity(velocity() + force / std::max(mass_, physics_detail::kMinimumMass));
            break;
        case ForceMode::VelocityChange:
            setVelocity(velocity() + force);
            break;
    }
}

void Rigidbody::addExplosionForce(float force, const Vec3& centre, float radius,
                                  float upwardsModifier, ForceMode mode) {
    const Vec3 target = worldCenterOfMass();
    const float distance = glm::length(target - centre);
    // Written as a negation so that a NaN distance is refused too. Past this line the radius is
    // above zero, which the division below needs.
    if (!(distance < radius)) return;
    // Only the direction uses the lowered centre; the falloff keeps the true distance. For a
    // target 4 units to the side, modifier 3, radius 10 and force 100, the direction is (0.8, 0.6,
    // 0) and the strength 100 * (1 - 0.4) = 60, giving (48, 36, 0).
    const Vec3 away = target - (centre - Vec3(0.0f, upwardsModifier, 0.0f));
    const float length = glm::length(away);
    const Vec3 direction = length > 0.0f ? away / length : kUp;
    addForce(direction * (force * (1.0f - distance / radius)), mode);
}

bool Rigidbody::isSleeping() const {
    const BodyRecord* r = record_.value;
    // The body is dereferenced without its own check, so inWorld must be set only while a body
    // exists.
    return r && r->inWorld && (r->resting || r->body->getActivationState() == ISLAND_SLEEPING);
}

void Rigidbody::wakeUp() {
    if (BodyRecord* r = record_.value; r && r->body) {
        r->world.wake(*r);
        r->body->activate(true);
    }
}

}  // namespace engine
