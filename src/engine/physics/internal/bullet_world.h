#pragma once

// Bullet-side records behind the physics components; only the physics sources include this.

#include "engine/physics/internal/sweep_broadphase.h"
#include "engine/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace engine::physics_detail {

inline btVector3 toBt(const Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion toBt(const Quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform toBt(const Vec3& position, const Quat& rotation) {
    return btTransform(toBt(rotation), toBt(position));
}
inline Vec3 toVec3(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
inline Quat toQuat(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

// Bodies are never lighter than this, so forces and inertia stay finite.
inline constexpr float kMinimumMass = 1e-4f;

// 1 along the world axes a body may move along (turn about), 0 along frozen ones.
inline Vec3 linearFreedom(RigidbodyConstraints c) {
    return Vec3(any(c & RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
                any(c & RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
                any(c & RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f);
}
inline Vec3 angularFreedom(RigidbodyConstraints c) {
    return Vec3(any(c & RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
                any(c & RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
                any(c & RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f);
}

struct WorldState;
struct BodyRecord;
struct ColliderRecord;

// What a Bullet collision object stands for (its user pointer).
struct CollisionOwner {
    BodyRecord* body = nullptr;          // null for static colliders
    ColliderRecord* collider = nullptr;  // null for a body whose shape holds several colliders
};

struct ColliderRecord {
    ColliderRecord(WorldState& state, Collider& collider) : world(state), component(collider) {}

    WorldState& world;
    Collider& component;
    // Identity in contact pairs; renewed whenever the collider is rebuilt, so its pairs begin
    // again.
    uint64_t pairId = 0;
    bool built = false;       // shape made (or found impossible) and placed
    bool queued = false;      // waiting in WorldState::unresolved
    bool shapeStale = false;  // designer values or scale changed since it was built
    bool isTrigger = false;   // as built
    BodyRecord* body = nullptr;
    std::unique_ptr<btCollisionShape> shape;  // null when the designer values make none
    // Own Bullet object of static colliders and of every trigger volume.
    std::unique_ptr<btCollisionObject> object;
    CollisionOwner owner;
    Vec3 builtScale{1.0f};
    // Pose relative to the body's object, and in the body's (centre of mass) frame.
    Vec3 relativePosition{0.0f};
    Quat relativeRotation{1.0f, 0.0f, 0.0f, 0.0f};
    btTransform bodyOffset = btTransform::getIdentity();
    uint64_t syncedVersion = 0;
};

struct BodyRecord {
    BodyRecord(WorldState& state, Rigidbody& rigidbody) : world(state), component(rigidbody) {}

    WorldState& world;
    Rigidbody& component;
    // Made at the first build and kept over rebuilds, so velocities survive them.
    std::unique_ptr<btRigidBody> body;
    // A compound of several colliders, or the empty shape of a body without solid colliders.
    std::unique_ptr<btCollisionShape> ownShape;
    std::vector<ColliderRecord*> solids;  // in creation order
    std::vector<ColliderRecord*> triggers;
    CollisionOwner owner;
    // The centre of mass relative to the object, in its rotated frame (world units).
    Vec3 centerOfMass{0.0f};
    bool inWorld = false;
    bool queued = false;  // waiting in WorldState::dirtyBodies
    bool awakeBeforeStep = false;
    int depth = 0;  // in the transform hierarchy; parents write back before children
    const Transform* parent = nullptr;  // the object's parent when last placed
    // The transform's pose in its parent when last placed: unchanged, a move was its parent's.
    Vec3 localPosition{0.0f};
    Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    uint64_t syncedVersion = 0;
    // Continuous forces added since the last step, and those the last step applied.
    Vec3 force{0.0f};
    Vec3 acceleration{0.0f};
    Vec3 appliedForce{0.0f};
    // A dynamic body at rest where its parent carries it (WorldState::restStillBodies): Bullet
    // moves it as a kinematic body carried along, until something disturbs it.
    bool resting = false;
    bool carried = false;     // moved by its parent alone since the last step
    bool wakeQueued = false;  // in WorldState::wakeList
    int stillSteps = 0;
    Vec3 stillAt{0.0f};  // where in its parent it has kept still since
    // The continuous force it came to rest under, in its parent's frame: a steady pull such as
    // a magnet's leaves it at rest.
    Vec3 restingForce{0.0f};
    // Velocities written before the first build.
    Vec3 initialVelocity{0.0f};
    Vec3 initialAngularVelocity{0.0f};
};

struct JointRecord {
    JointRecord(WorldState& state, Joint& joint) : world(state), component(joint) {}

    WorldState& world;
    Joint& component;
    std::unique_ptr<btTypedConstraint> constraint;
    BodyRecord* own = nullptr;
    BodyRecord* connected = nullptr;
    bool dirty = true;
    bool reportedMissingBody = false;
};

// Two colliders' pair identities, lower first.
struct PairKey {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        return std::hash<uint64_t>()(k.low * 0x9e3779b97f4a7c15ull ^ k.high);
    }
};

struct PairEntry {
    PairKey key;
    // Valid while `manifolds` is not empty; `a` holds the lower pair identity.
    ColliderRecord* a = nullptr;
    ColliderRecord* b = nullptr;
    // Bullet contact manifolds between the two, with whether `a` is the manifold's body 0.
    std::vector<std::pair<btPersistentManifold*, bool>> manifolds;
    bool reported = false;  // its begin was delivered
    bool queued = false;    // in WorldState::changedPairs
};

// A contact or trigger enter gathered after a step, delivered once all are gathered.
struct PendingEvent {
    uint64_t firstOrder = 0;  // creation orders of the two colliders, lower first
    uint64_t secondOrder = 0;
    bool trigger = false;
    Ref<Collider> a;
    Ref<Collider> b;
    Ref<Rigidbody> bodyA;
    Ref<Rigidbody> bodyB;
    // In WorldState::eventPoints: `pointCount` points as seen by `a`, then as seen by `b`.
    size_t firstPoint = 0;
    size_t pointCount = 0;
};

// Pairs of colliders pass when their layers collide, at least one of them has a body and they
// are not parts of the same body. While bodies sweep their motion (continuous collision), a
// moving body is swept against only where it could be passed through: against what does not
// move on its own (static and kinematic objects), and against a moving body only when the two
// move apart from each other by more than the thinner one's sweep threshold in the step. Parts of
// a flying ragdoll, which move together, are not swept against one another.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    bool sweeping = false;
};

// Bodies that ride the same parent without moving in it (resting or kinematic) keep their
// contacts as they are: they are not tested against each other again.
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;
};

// The dynamics world with its bounds updates batched in the broadphase and its motion sweeps
// told to the pair filter.
class DynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    DynamicsWorld(btDispatcher* dispatcher, BatchedSweepBroadphase* broadphase,
                  btConstraintSolver* solver, btCollisionConfiguration* configuration,
                  PairFilter& filter)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration),
          broadphase_(*broadphase),
          filter_(filter) {}

    void updateAabbs() override {
        broadphase_.beginBatch();
        btDiscreteDynamicsWorld::updateAabbs();
        broadphase_.applyBatch(getDispatcher());
    }

    // Bullet keeps a step's predictive contacts (fast bodies sweeping towards what they will
    // hit) until the next step begins, and does not drop them when an object leaves the world:
    // an object freed at once would be read through them by the next look for neighbours to
    // wake and by their release. An object taken out is kept here, owned by nobody, until the
    // next step has released them.
    void retire(std::unique_ptr<btCollisionObject> object) {
        object->setUserPointer(nullptr);
        retired_.push_back(std::move(object));
    }

  protected:
    // Both sweep the motion of fast bodies.
    void createPredictiveContacts(btScalar timeStep) override {
        filter_.sweeping = true;
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        filter_.sweeping = false;
        retired_.clear();  // the last step's predictive contacts are gone
    }
    void integrateTransforms(btScalar timeStep) override {
        filter_.sweeping = true;
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        filter_.sweeping = false;
    }

  private:
    BatchedSweepBroadphase& broadphase_;
    PairFilter& filter_;
    std::vector<std::unique_ptr<btCollisionObject>> retired_;
};

struct WorldState {
    explicit WorldState(const PhysicsSettings& settings);
    ~WorldState();

    // Component registration.
    BodyRecord& addBody(Rigidbody& component);
    void removeBody(BodyRecord& body);
    ColliderRecord& addCollider(Collider& component);
    void removeCollider(ColliderRecord& collider);
    JointRecord& addJoint(Joint& component);
    void removeJoint(JointRecord& joint);

    // Designer changes of registered components.
    void colliderChanged(ColliderRecord& collider);
    void motionTypeChanged(BodyRecord& body);
    void bodySettingsChanged(BodyRecord& body);
    void jointChanged(JointRecord& joint);
    // A resting body becomes dynamic again at once (a push or velocity from game code).
    void wake(BodyRecord& body);

    // Brings Bullet up to date with the components and transforms (before a step).
    void prepare();
    void step(float dt);

    // Queries read Bullet as the last step left it and change nothing in it: a step that has
    // nothing to bring up to date (prepare) gives the same result whatever was asked before.
    bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                 RaycastHit& hit, bool includeTriggers);
    std::vector<Collider*> overlapSphere(const Vec3& centre, float radius, uint32_t layerMask,
                                         bool includeTriggers);

    // Bullet contact-manifold notifications.
    void manifoldStarted(btPersistentManifold& manifold);
    void manifoldEnded(btPersistentManifold& manifold);

    // Sweep and prune: bodies riding a moving object all move together each step, which keeps
    // their order along the axes; updated as a batch, that costs little.
    static constexpr float kWorldExtent = 10000.0f;
    static constexpr int kCapacity = 16384;  // Bullet objects (colliders, triggers and bodies)

    PhysicsSettings settings;
    btDefaultCollisionConfiguration configuration;
    Dispatcher dispatcher{&configuration};
    // Bullet leaves spheres against boxes (bombs on the ground and on obstacles) to its general
    // convex test; the exact one is cheaper.
    btSphereBoxCollisionAlgorithm::CreateFunc sphereBox;
    btSphereBoxCollisionAlgorithm::CreateFunc boxSphere;
    BatchedSweepBroadphase broadphase{btVector3(-kWorldExtent, -kWorldExtent, -kWorldExtent),
                                      btVector3(kWorldExtent, kWorldExtent, kWorldExtent),
                                      kCapacity};
    btSequentialImpulseConstraintSolver solver;
    PairFilter filter;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration, filter};

    std::vector<std::unique_ptr<BodyRecord>> bodies;  // by depth, then in creation order
    std::vector<std::unique_ptr<ColliderRecord>> colliders;
    std::vector<std::unique_ptr<JointRecord>> joints;
    std::vector<ColliderRecord*> unresolved;
    std::vector<BodyRecord*> dirtyBodies;
    // Resting bodies something touched or let go of, woken before the next step.
    std::vector<BodyRecord*> wakeList;
    bool stepping = false;  // inside Bullet's step: every record a manifold names is alive
    bool jointsDirty = false;
    bool bodiesNeedSorting = false;
    uint64_t nextPairId = 1;

    // Entries stay put while others come and go, so the manifold index and the change list
    // point at them rather than looking them up again.
    std::unordered_map<PairKey, PairEntry, PairKeyHash> pairs;
    std::unordered_map<const btPersistentManifold*, PairEntry*> manifoldPairs;
    std::vector<PairEntry*> changedPairs;
    // Buffers of deliverCallbacks, kept to spare allocations.
    std::vector<PendingEvent> events;
    std::vector<ContactPoint> eventPoints;
    std::vector<Ref<Component>> recipients;
    // The last manifold that lost its points, not yet accounted for. Bullet's sphere test
    // empties and refills its manifold every step; an end followed at once by the start of the
    // same contact is no change and is dropped here.
    struct PendingEnd {
        const btPersistentManifold* manifold = nullptr;
        const btCollisionObject* body0 = nullptr;
        const btCollisionObject* body1 = nullptr;
        int part0 = -1;
        int part1 = -1;
    } pendingEnd;

  private:
    void syncTransforms();
    void syncBody(BodyRecord& body);
    void syncCollider(ColliderRecord& collider);
    void rebuildPending();
    void resolveCollider(ColliderRecord& collider);
    void buildCollider(ColliderRecord& collider, BodyRecord* body);
    void unbuildCollider(ColliderRecord& collider);
    void buildBody(BodyRecord& body);
    void configureBody(BodyRecord& body);
    void insertBody(BodyRecord& body);
    void takeOutBody(BodyRecord& body);
    void releaseJoints(const BodyRecord& body);
    void buildJoint(JointRecord& joint);
    void destroyConstraint(JointRecord& joint);
    void followTriggers();
    void applyForces();
    void writeBack();
    // Rest: dynamic bodies carried by a parent that have stayed still there for a while are
    // simulated as carried kinematic bodies; a push, a changed force, a move in their parent, a
    // contact that begins or ends, or a neighbour leaving wakes them.
    void restStillBodies();
    void rest(BodyRecord& body);
    void queueWake(BodyRecord& body);
    void wakeWaiting();
    // Queues the resting bodies in contact with `object` (which is leaving) for waking.
    void wakeNeighbours(const btCollisionObject& object);
    void contactChanged(const ColliderRecord& a, const ColliderRecord& b);
    bool hasJoints(const BodyRecord& body) const;
    void deliverCallbacks();
    void deliverTo(Collider& self, Rigidbody* selfBody, Collider& other, Rigidbody* otherBody,
                   bool trigger, std::span<const ContactPoint> points);
    void queueCollider(ColliderRecord& collider);
    void queueBody(BodyRecord& body);
    void queuePair(PairEntry& entry);
    void flushPendingEnd();
    BodyRecord* nearestBody(const Collider& collider) const;
    void placeColliderObject(ColliderRecord& collider);
    // False, with an error naming `what`, when the broadphase has no room for another object.
    bool hasRoom(const GameObject& what);
    int layerGroup(int layer) const { return int(1u << layer); }
    int layerMask(int layer) const { return int(settings.collisionMasks[size_t(layer)]); }
};

// The collider a Bullet object stands for; `childIndex` picks the part of a compound body.
ColliderRecord* colliderOf(const btCollisionObject& object, int childIndex);

}  // namespace engine::physics_detail
