// The bomb pile and ragdolls of a level, simulated twice in one process: through the engine's
// components (PhysicsWorld, Rigidbody, colliders, joints) and as a bare loop written directly
// against Bullet with the same bodies, settings and forces. 400 spheres ride a point moving at
// 5 units/s: each frame a sphere is pulled toward it by a force scaled by the smoothed frame
// time, and one within 1 unit horizontally turns kinematic and rides along. 12 ragdolls of 11
// bones stand kinematic beside the path and are thrown by a blast as the point passes. Prints
// the median frame cost of each run and their ratio.

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace engine;

// 600 frames at 1/60 s make 10 s, in which the point travels 50 units. The last ragdoll stands at
// z = 46.5 and is released once the point reaches 42.5, so a much shorter run would leave some
// ragdolls standing.
constexpr int kFrames = 600;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr int kSpheres = 400;
constexpr float kSphereRadius = 0.2f;
constexpr float kSphereMass = 10.0f;
constexpr float kSphereDrag = 2.0f;
// Multiplied by the frame time before use: 10000 / 60 is a force of about 167, which gives a
// sphere of mass 10 an acceleration of about 16.7 units/s².
constexpr float kPull = 10000.0f;
constexpr float kSettleDistance = 1.0f;
constexpr float kMoverSpeed = 5.0f;
constexpr Vec3 kMoverStart{0.0f, 0.5f, 0.0f};
constexpr int kRagdolls = 12;
constexpr float kReleaseDistance = 4.0f;
constexpr float kBlastForce = 2000.0f;
constexpr float kBlastRadius = 4.0f;
constexpr float kBlastLift = 1.0f;
// What the engine gives a Rigidbody unless told otherwise.
constexpr float kFriction = 0.6f;
constexpr float kDefaultAngularDrag = 0.05f;

// Same pseudo-random scatter for both runs.
struct Scatter {
    uint32_t state = 12345;
    float next(float low, float high) {
        // Unsigned arithmetic wraps at 32 bits, which is what keeps the sequence going.
        state = state * 1664525u + 1013904223u;
        // The shift keeps the top 24 bits, which a float holds exactly, so the quotient is at
        // least 0 and below 1.
        return low + (high - low) * float(state >> 8) / float(1u << 24);
    }
};

// Three separate statements fix the order of the draws. As arguments of one call they could be
// evaluated in another order and give a different scatter.
Vec3 sphereStart(Scatter& scatter) {
    const float x = scatter.next(-6.0f, 6.0f);
    const float y = scatter.next(0.2f, 2.0f);
    const float z = scatter.next(-6.0f, 6.0f);
    return Vec3(x, y, z);
}

// Odd ragdolls stand at x = 3 and even ones at x = -3, 3.5 units apart along the path: number 0 at
// z = 8, number 11 at z = 46.5.
Vec3 ragdollRoot(int i) {
    return Vec3(i % 2 ? 3.0f : -3.0f, 0.0f, 8.0f + 3.5f * float(i));
}

struct Bone {
    // Row of the parent in kBones, -1 for the root. A parent must come before its children,
    // because runEngine looks it up among the bones it has already made.
    int parent;
    Vec3 joint;   // origin relative to the ragdoll's root, at the joint with the parent
    Vec3 centre;  // collider centre relative to the origin
    float radius;
    // Whole length of the capsule, both round ends included; capsuleFor converts it to Bullet's
    // measure.
    float length;
    CapsuleDirection direction;
    // True joins the bone to its parent with a hinge about the forward axis, false with a
    // cone-twist joint along twistAxis.
    bool hinge;
};
constexpr Bone kBones[] = {
    {-1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.15f, 0.4f, CapsuleDirection::X, false},
    {0, {0.0f, 1.15f, 0.0f}, {0.0f, 0.2f, 0.0f}, 0.15f, 0.4f, CapsuleDirection::Y, false},
    {1, {0.0f, 1.55f, 0.0f}, {0.0f, 0.12f, 0.0f}, 0.12f, 0.24f, CapsuleDirection::Y, false},
    {1, {-0.2f, 1.45f, 0.0f}, {-0.15f, 0.0f, 0.0f}, 0.07f, 0.3f, CapsuleDirection::X, false},
    {3, {-0.5f, 1.45f, 0.0f}, {-0.15f, 0.0f, 0.0f}, 0.06f, 0.3f, CapsuleDirection::X, true},
    {1, {0.2f, 1.45f, 0.0f}, {0.15f, 0.0f, 0.0f}, 0.07f, 0.3f, CapsuleDirection::X, false},
    {5, {0.5f, 1.45f, 0.0f}, {0.15f, 0.0f, 0.0f}, 0.06f, 0.3f, CapsuleDirection::X, true},
    {0, {-0.1f, 0.9f, 0.0f}, {0.0f, -0.2f, 0.0f}, 0.08f, 0.4f, CapsuleDirection::Y, false},
    {7, {-0.1f, 0.5f, 0.0f}, {0.0f, -0.22f, 0.0f}, 0.07f, 0.44f, CapsuleDirection::Y, true},
    {0, {0.1f, 0.9f, 0.0f}, {0.0f, -0.2f, 0.0f}, 0.08f, 0.4f, CapsuleDirection::Y, false},
    {9, {0.1f, 0.5f, 0.0f}, {0.0f, -0.22f, 0.0f}, 0.07f, 0.44f, CapsuleDirection::Y, true},
};
constexpr int kBoneCount = int(std::size(kBones));
float boneMass(int bone) {
    return bone == 0 ? 3.0f : 1.5f;
}
// The twist axis runs from the joint to the middle of the bone. The fallback keeps a bone centred
// on its own joint, like the root, from normalizing a zero vector.
Vec3 twistAxis(const Bone& bone) {
    return glm::length(bone.centre) > 0.0f ? glm::normalize(bone.centre) : kUp;
}

// Push of a blast at `centre` on a body whose centre of mass is at `target`.
Vec3 blastForce(const Vec3& target, const Vec3& centre) {
    // The strength depends on the distance to the real centre and the direction on a point
    // kBlastLift below it. For a hip at its blastCentre offset the distance is about 1.28, the
    // strength 2000 * (1 - 1.28 / 4), about 1360, and the direction that of (0, 1.8, 1), more
    // upward than forward.
    const float distance = glm::length(target - centre);
    // Written as a negation so that a NaN distance also yields no force.
    if (!(distance < kBlastRadius)) return Vec3(0.0f);
    const Vec3 away = target - (centre - Vec3(0.0f, kBlastLift, 0.0f));
    const float length = glm::length(away);
    const Vec3 direction = length > 0.0f ? away / length : kUp;
    return direction * (kBlastForce * (1.0f - distance / kBlastRadius));
}
// Below the hip and on the side the point comes from, so the ragdoll is thrown up and along the
// path.
Vec3 blastCentre(const Vec3& hip) {
    return hip + Vec3(0.0f, -0.8f, -1.0f);
}

// Height is ignored, so a sphere settles above or below the target too. Both runs test this before
// they normalize the same vector, which therefore has a length of at least 1 and cannot be zero.
bool settles(const Vec3& toTarget) {
    return std::sqrt(toTarget.x * toTarget.x + toTarget.z * toTarget.z) < kSettleDistance;
}

struct RunResult {
    double medianMs = 0.0;
    int settled = 0;
};

// Takes a copy, so sorting leaves the caller's frame order alone. The list must not be empty. With
// an even count it returns the upper of the two middle values: index 300 of 600.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Clock = std::chrono::steady_clock;
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------------
// Through the engine

class MoveForward : public Component {
    ENGINE_COMPONENT(MoveForward)
  public:
    void update() override { transform().translate({0.0f, 0.0f, kMoverSpeed * time().deltaTime}); }
};

// Pulls one sphere toward the target each frame until it settles, then freezes it and switches
// itself off, so the pull ends for good. `target` and `body` must be set before the first update.
class Pull : public Component {
    ENGINE_COMPONENT(Pull)
  public:
    Transform* target = nullptr;
    Rigidbody* body = nullptr;
    void update() override {
        const Vec3 toTarget = target->position() - transform().position();
        if (settles(toTarget)) {
            body->setKinematic(true);
            setEnabled(false);
            return;
        }
        // The force is scaled by frame time although it is a force and not an impulse; runBullet
        // uses the same formula with the constant kFrameSeconds.
        body->addForce(glm::normalize(toTarget) * kPull * time().smoothDeltaTime);
    }
};

// Holds a ragdoll until the mover comes near, then throws it once. It sits on the ragdoll's root
// object, whose position serves as the trigger point.
class ReleaseWhenPassed : public Component {
    ENGINE_COMPONENT(ReleaseWhenPassed)
  public:
    Transform* mover = nullptr;
    std::vector<Rigidbody*> bones;
    void update() override {
        // Fires 4 units before the mover draws level: the ragdoll at z = 8 goes when the mover
        // reaches z = 4.
        if (mover->position().z < transform().position().z - kReleaseDistance) return;
        // Read once, before the loop, so that all bones share one blast centre. The first entry
        // must be the hip.
        const Vec3 centre = blastCentre(bones[0]->position());
        for (Rigidbody* bone : bones) {
            // The bone turns dynamic before it is pushed, the same order as in runBullet, where a
            // force queued for a kinematic body is dropped.
            bone->setKinematic(false);
            bone->addExplosionForce(kBlastForce, centre, kBlastRadius, kBlastLift);
        }
        setEnabled(false);
    }
};

// Builds the scene from engine components and times each Engine::step. The scene is set up before
// the clock starts and is not part of the figures.
RunResult runEngine() {
    Engine engine;
    engine.addSystem(std::make_unique<PhysicsWorld>());
    World& world = engine.world();

    GameObject* ground = world.createObject("Ground");
    // The box is 1 unit thick, so its top lies at y = 0. Along the path it reaches from z = -60 to
    // z = 140, well past the 50 units travelled.
    ground->transform().setPosition({0.0f, -0.5f, 40.0f});
    ground->addComponent<BoxCollider>()->setSize({200.0f, 1.0f, 200.0f});

    GameObject* mover = world.createObject("Mover");
    mover->transform().setPosition(kMoverStart);
    mover->addComponent<MoveForward>();

    Scatter scatter;
    std::vector<Rigidbody*> spheres;
    for (int i = 0; i < kSpheres; ++i) {
        // Being a child of the mover is what makes a sphere ride along; runBullet has to add that
        // movement by hand.
        GameObject* sphere = world.createObject("Bomb", &mover->transform());
        sphere->transform().setPosition(sphereStart(scatter));
        sphere->addComponent<SphereCollider>()->setRadius(kSphereRadius);
        Rigidbody* body = sphere->addComponent<Rigidbody>();
        body->setMass(kSphereMass);
        body->setDrag(kSphereDrag);
        Pull* pull = sphere->addComponent<Pull>();
        pull->target = &mover->transform();
        pull->body = body;
        spheres.push_back(body);
    }

    for (int r = 0; r < kRagdolls; ++r) {
        GameObject* root = world.createObject("Enemy");
        root->transform().setPosition(ragdollRoot(r));
        auto* release = root->addComponent<ReleaseWhenPassed>();
        release->mover = &mover->transform();
        for (int b = 0; b < kBoneCount; ++b) {
            const Bone& bone = kBones[b];
            // Bones nest as in the table, with the root bone directly under the ragdoll's object.
            Transform* parent = bone.parent < 0 ? &root->transform()
                                                : &release->bones[size_t(bone.parent)]->transform();
            GameObject* o = world.createObject("Bone", parent);
            o->transform().setPosition(ragdollRoot(r) + bone.joint);
            auto* capsule = o->addComponent<CapsuleCollider>();
            capsule->setCenter(bone.centre);
            capsule->setRadius(bone.radius);
            capsule->setHeight(bone.length);
            capsule->setDirection(bone.direction);
            Rigidbody* body = o->addComponent<Rigidbody>();
            body->setKinematic(true);
            body->setMass(boneMass(b));
            if (bone.parent >= 0) {
                Joint* joint = nullptr;
                if (bone.hinge) {
                    auto* hinge = o->addComponent<HingeJoint>();
                    hinge->setAxis(kForward);
                    hinge->setLimits(true, -120.0f, 0.0f);
                    joint = hinge;
                } else {
                    auto* cone = o->addComponent<ConeTwistJoint>();
                    cone->setAxis(twistAxis(bone));
                    joint = cone;
                }
                joint->setConnectedBody(release->bones[size_t(bone.parent)]);
            }
            // Appended in table order, so a bone's place in this list equals its row in kBones.
            // The parent lookups above and the hip in ReleaseWhenPassed depend on it.
            release->bones.push_back(body);
        }
    }

    std::vector<double> frames;
    for (int f = 0; f < kFrames; ++f) {
        const Clock::time_point start = Clock::now();
        engine.step(kFrameSeconds);
        frames.push_back(millisecondsSince(start));
    }
    RunResult result;
    result.medianMs = median(frames);
    for (Rigidbody* s : spheres)
        result.settled += s->isKinematic();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Bare Bullet

btVector3 bt(const Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
Vec3 vec(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}

// Bullet multiplies velocity by (1 - damping) to the power of the step time. This value makes that
// factor 1 / (1 + drag * step): with drag 2 and a step of 0.02 s, for example, each step keeps 1 /
// 1.04 of the velocity, about 96%.
float damping(float drag) {
    return drag <= 0.0f ? 0.0f
                        : 1.0f - std::pow(1.0f + drag * Time::kFixedDeltaTime,
                                          -1.0f / Time::kFixedDeltaTime);
}

// The body points at the shape without owning it. Members are destroyed in reverse order, so the
// shape must stay declared first to outlive the body.
struct BareBody {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
    // Kept here because Bullet's own mass is set to zero while the body is kinematic; setMotion
    // restores it from this field.
    float mass = 1.0f;
    bool kinematic = false;
};

// A Bullet world together with everything it points to. Bullet holds plain pointers to shapes,
// bodies and constraints, so this class owns them, and its destructor detaches them before they
// are freed.
class BareWorld {
  public:
    BareWorld() {
        // The collision tests the engine registers.
        boxSphere.m_swapped = true;
        // Bullet looks up a collision test by the ordered pair of shape types, so both orders are
        // registered. The swapped flag tells the second one that the box comes first.
        dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE,
                                               &sphereBox);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE,
                                               &boxSphere);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Bounds are then refreshed for active objects only, which spares the sleeping ground.
        world.setForceUpdateAllAabbs(false);
    }
    // The bodies, constraints and ground are declared after `world` and so are freed before it.
    // Without this detaching, the world's own destructor would reach into freed objects.
    // Constraints go first because they refer to bodies. addGround must have been called, since
    // the ground is removed too.
    ~BareWorld() {
        for (auto& c : constraints)
            world.removeConstraint(c.get());
        for (auto& b : bodies)
            world.removeRigidBody(b->body.get());
        world.removeCollisionObject(ground.get());
    }

    void addGround() {
        // Bullet takes half extents: this is the 200 x 1 x 200 box of runEngine.
        groundShape = std::make_unique<btBoxShape>(btVector3(100.0f, 0.5f, 100.0f));
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(groundShape.get());
        ground->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 40)));
        ground->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        ground->setFriction(kFriction);
        world.addCollisionObject(ground.get(), btBroadphaseProxy::DefaultFilter,
                                 btBroadphaseProxy::AllFilter);
        ground->forceActivationState(ISLAND_SLEEPING);
    }

    // A body whose frame is at its shape's centre, as the engine makes one of a single collider.
    BareBody& addBody(std::unique_ptr<btCollisionShape> shape, const Vec3& centre, float mass,
                      float drag, bool kinematic) {
        auto b = std::make_unique<BareBody>();
        b->shape = std::move(shape);
        b->mass = mass;
        // The mass of 1 is provisional; setMotion sets the real one below. With no motion state,
        // the transform is read and written on the body directly.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b->shape.get());
        info.m_friction = kFriction;
        b->body = std::make_unique<btRigidBody>(info);
        b->body->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre)));
        // Bullet derives a kinematic body's velocity from the difference between these two
        // transforms. Left at the origin, the older one would give the body a large false velocity
        // on its first step.
        b->body->setInterpolationWorldTransform(b->body->getWorldTransform());
        b->body->setDamping(damping(drag), damping(kDefaultAngularDrag));
        btVector3 low, high;
        b->shape->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 half = (high - low) * 0.5f;
        // Continuous collision starts once a body moves further in a step than its smallest half
        // extent. For a sphere of radius 0.2 the threshold is 0.2 and the swept radius 0.18.
        const float thickness = std::min({half.x(), half.y(), half.z()});
        b->body->setCcdMotionThreshold(thickness);
        b->body->setCcdSweptSphereRadius(thickness * 0.9f);
        setMotion(*b, kinematic);
        bodies.push_back(std::move(b));
        return *bodies.back();
    }

    // Switches a body between kinematic and dynamic, and also adds a new body to the world. Either
    // way it starts from rest with no pending Bullet forces.
    void setMotion(BareBody& b, bool kinematic) {
        btRigidBody& body = *b.body;
        // Bullet sorts a body and sets its gravity force when it is added, from its mass and flags
        // at that moment. It is therefore taken out, changed and added again; changed in place, a
        // released bone would lack gravity.
        if (body.isInWorld()) world.removeRigidBody(&body);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.clearForces();
        b.kinematic = kinematic;
        if (kinematic) {
            body.setMassProps(0.0f, btVector3(0, 0, 0));
            body.setCollisionFlags(body.getCollisionFlags() |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            btVector3 inertia;
            b.shape->calculateLocalInertia(b.mass, inertia);
            body.setMassProps(b.mass, inertia);
            body.setCollisionFlags(body.getCollisionFlags() &
                                   ~btCollisionObject::CF_KINEMATIC_OBJECT);
        }
        body.updateInertiaTensor();
        world.addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // Must follow addRigidBody, which puts a zero-mass body to sleep. A kinematic body has to
        // stay awake for its movement to be followed. Forcing the state is also what lets a
        // released body leave DISABLE_DEACTIVATION.
        body.forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btSphereBoxCollisionAlgorithm::CreateFunc sphereBox;
    btSphereBoxCollisionAlgorithm::CreateFunc boxSphere;
    // The broadphase the engine uses.
    bt32BitAxisSweep3 broadphase{btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000),
                                 16384};
    btSequentialImpulseConstraintSolver solver;
    // Keeps pointers to the four objects passed in, so it must stay declared after them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::unique_ptr<btCollisionShape> groundShape;
    std::unique_ptr<btCollisionObject> ground;
    // Held by pointer so that the references addBody returns stay valid while the list grows.
    std::vector<std::unique_ptr<BareBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
};

std::unique_ptr<btCollisionShape> capsuleFor(const Bone& bone) {
    // Bullet measures between the centres of the round ends: length 0.4 with radius 0.15 leaves
    // 0.1, and length 0.24 with radius 0.12 leaves 0, a plain sphere.
    const float between = std::max(0.0f, bone.length - 2.0f * bone.radius);
    if (bone.direction == CapsuleDirection::X)
        return std::make_unique<btCapsuleShapeX>(bone.radius, between);
    return std::make_unique<btCapsuleShape>(bone.radius, between);
}

// Columns: the twist (or hinge) axis first, then two axes at right angles.
btMatrix3x3 basisAlong(const Vec3& axis) {
    const Vec3 x = glm::normalize(axis);
    // An axis close to vertical is nearly parallel to kUp, and removing the shared part would
    // leave almost nothing to normalize, so kRight is used instead.
    const Vec3 hint = std::abs(x.y) < 0.9f ? kUp : kRight;
    const Vec3 y = glm::normalize(hint - x * glm::dot(hint, x));
    const Vec3 z = glm::cross(x, y);
    // The constructor takes its values row by row, hence the x components of all three axes first.
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// Bullet turns hinges about the frame's Z axis.
btMatrix3x3 hingeBasis(const Vec3& axis) {
    const btMatrix3x3 along = basisAlong(axis);
    // Moves the columns round by one, from (x, y, z) to (y, z, x). The hinge axis lands in the
    // third column, and a cyclic shift keeps the frame right-handed.
    return btMatrix3x3(along[0][1], along[0][2], along[0][0], along[1][1], along[1][2], along[1][0],
                       along[2][1], along[2][2], along[2][0]);
}

// Repeats by hand what the components do in runEngine: fixed steps first, then the point's
// movement, the pulls and the releases. Forces queued in a frame therefore act in a later frame's
// step.
RunResult runBullet() {
    BareWorld bare;
    bare.addGround();

    Scatter scatter;
    std::vector<BareBody*> spheres;
    for (int i = 0; i < kSpheres; ++i)
        spheres.push_back(&bare.addBody(std::make_unique<btSphereShape>(kSphereRadius),
                                        kMoverStart + sphereStart(scatter), kSphereMass,
                                        kSphereDrag, false));

    struct Ragdoll {
        // Stays at the starting place, so the release test does not depend on where the bones are.
        Vec3 root;
        std::vector<BareBody*> bones;
        bool released = false;
    };
    std::vector<Ragdoll> ragdolls(kRagdolls);
    for (int r = 0; r < kRagdolls; ++r) {
        Ragdoll& ragdoll = ragdolls[size_t(r)];
        ragdoll.root = ragdollRoot(r);
        // A body's origin is its collider's centre, hence joint plus centre. The list's size
        // before the append is the bone's row, which boneMass needs.
        for (const Bone& bone : kBones)
            ragdoll.bones.push_back(&bare.addBody(capsuleFor(bone),
                                                  ragdoll.root + bone.joint + bone.centre,
                                                  boneMass(int(ragdoll.bones.size())), 0.0f, true));
        for (int b = 1; b < kBoneCount; ++b) {
            const Bone& bone = kBones[b];
            btRigidBody& own = *ragdoll.bones[size_t(b)]->body;
            btRigidBody& parent = *ragdoll.bones[size_t(bone.parent)]->body;
            // The joint's frame in world space, expressed below relative to each body. For bone 1
            // the joint is at height 1.15, its own centre at 1.35 and the parent's at 1.0, so the
            // joint lies 0.2 below the one and 0.15 above the other.
            const btTransform joint(bone.hinge ? hingeBasis(kForward) : basisAlong(twistAxis(bone)),
                                    bt(ragdoll.root + bone.joint));
            const btTransform inOwn = own.getWorldTransform().inverse() * joint;
            const btTransform inParent = parent.getWorldTransform().inverse() * joint;
            std::unique_ptr<btTypedConstraint> constraint;
            if (bone.hinge) {
                auto hinge = std::make_unique<btHingeConstraint>(own, parent, inOwn, inParent);
                hinge->setLimit(-120.0f * SIMD_RADS_PER_DEG, 0.0f);
                constraint = std::move(hinge);
            } else {
                auto cone = std::make_unique<btConeTwistConstraint>(own, parent, inOwn, inParent);
                cone->setLimit(40.0f * SIMD_RADS_PER_DEG, 40.0f * SIMD_RADS_PER_DEG,
                               45.0f * SIMD_RADS_PER_DEG);
                constraint = std::move(cone);
            }
            // The flag turns off collisions between the two linked bodies, whose capsules overlap
            // at the joint. The world does not take ownership; the list below does.
            bare.world.addConstraint(constraint.get(), true);
            bare.constraints.push_back(std::move(constraint));
        }
    }

    // One slot per entry of bare.bodies, so all bodies must exist by now. The spheres were added
    // first, so sphere i is also body i.
    std::vector<Vec3> forces(bare.bodies.size(), Vec3(0.0f));
    auto indexOf = [&](const BareBody* b) {
        return size_t(std::find_if(bare.bodies.begin(), bare.bodies.end(),
                                   [&](auto& p) { return p.get() == b; }) -
                      bare.bodies.begin());
    };
    Vec3 mover = kMoverStart;
    // The point's position when the spheres were last placed. The difference to `mover` is the
    // movement they have yet to receive.
    Vec3 moverAtLastStep = mover;
    double accumulator = 0.0;
    std::vector<double> frames;
    for (int f = 0; f < kFrames; ++f) {
        const Clock::time_point start = Clock::now();
        accumulator += kFrameSeconds;
        // Runs the whole fixed steps that are due, which may be none in a frame; the rest stays in
        // the accumulator. The small tolerance keeps rounding from delaying a step that is just
        // due.
        while (accumulator + 1e-9 >= Time::kFixedDeltaTime) {
            accumulator -= Time::kFixedDeltaTime;
            // The spheres ride the moving point: they are placed where it carried them.
            const btVector3 carried = bt(mover - moverAtLastStep);
            // Updated inside the loop, so a second step in the same frame carries the spheres by
            // zero and not twice.
            moverAtLastStep = mover;
            for (BareBody* s : spheres) {
                btTransform placed = s->body->getWorldTransform();
                placed.setOrigin(placed.getOrigin() + carried);
                // A kinematic sphere gets its new transform alone, and Bullet works out its
                // velocity from the change. A dynamic one has its interpolation transform moved
                // too, so being carried adds no velocity.
                if (s->kinematic) {
                    s->body->setWorldTransform(placed);
                } else {
                    s->body->setCenterOfMassTransform(placed);
                    s->body->activate(true);
                }
            }
            for (size_t i = 0; i < bare.bodies.size(); ++i) {
                if (forces[i] == Vec3(0.0f)) continue;
                // A sphere may settle while a pull is still queued; that force is dropped.
                if (!bare.bodies[i]->kinematic) {
                    bare.bodies[i]->body->applyCentralForce(bt(forces[i]));
                    bare.bodies[i]->body->activate(true);
                }
                // Cleared after one step, so a queued force acts once. In frames without a step,
                // forces add up until the next one.
                forces[i] = Vec3(0.0f);
            }
            // With zero substeps Bullet advances by exactly the time given and leaves its own
            // accumulator out, since the loop above already does that work.
            bare.world.stepSimulation(Time::kFixedDeltaTime, 0, Time::kFixedDeltaTime);
        }
        mover.z += kMoverSpeed * kFrameSeconds;
        // Bodies move only in fixed steps, so the distance the point has gained since then is
        // added to get where a sphere is in this frame.
        const Vec3 carried = mover - moverAtLastStep;
        for (size_t i = 0; i < spheres.size(); ++i) {
            BareBody& s = *spheres[i];
            if (s.kinematic) continue;
            const Vec3 toTarget = mover - (vec(s.body->getWorldTransform().getOrigin()) + carried);
            if (settles(toTarget))
                bare.setMotion(s, true);
            else
                forces[i] += glm::normalize(toTarget) * kPull * kFrameSeconds;
        }
        for (Ragdoll& ragdoll : ragdolls) {
            // The same trigger as in ReleaseWhenPassed, with a flag in place of the disabled
            // component.
            if (ragdoll.released || mover.z < ragdoll.root.z - kReleaseDistance) continue;
            ragdoll.released = true;
            // The root bone's collider offset is zero, so its body origin is the hip joint itself.
            const Vec3 centre =
                blastCentre(vec(ragdoll.bones[0]->body->getWorldTransform().getOrigin()));
            for (BareBody* bone : ragdoll.bones) {
                bare.setMotion(*bone, false);
                forces[indexOf(bone)] +=
                    blastForce(vec(bone->body->getWorldTransform().getOrigin()), centre);
            }
        }
        // Covers the steps and the per-frame work around them, as the timing in runEngine covers
        // the component updates.
        frames.push_back(millisecondsSince(start));
    }
    RunResult result;
    result.medianMs = median(frames);
    for (BareBody* s : spheres)
        result.settled += s->kinematic;
    return result;
}

}  // namespace

int main() {
    fmt::print("physics_pile: {} spheres, {} ragdolls of {} bones, {} frames at 1/60 s\n", kSpheres,
               kRagdolls, kBoneCount, kFrames);
    const RunResult viaEngine = runEngine();
    fmt::print("engine: median frame {:.3f} ms, {} spheres settled\n", viaEngine.medianMs,
               viaEngine.settled);
    const RunResult bare = runBullet();
    fmt::print("bullet: median frame {:.3f} ms, {} spheres settled\n", bare.medianMs, bare.settled);
    // A ratio above 1 means the median frame costs more through the engine than in the bare loop.
    fmt::print("physics_pile engine_ms={:.3f} bullet_ms={:.3f} ratio={:.3f}\n", viaEngine.medianMs,
               bare.medianMs, viaEngine.medianMs / bare.medianMs);
    return 0;
}
