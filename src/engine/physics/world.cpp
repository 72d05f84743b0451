/*
 * Runs the rigid-body simulation on Bullet and keeps it in step with the scene's transforms.
 * Components register records; changes only mark or queue them, and the next step compares
 * transforms, rebuilds what was queued in the order colliders, bodies, joints, applies the
 * gathered forces and simulates. Afterwards dynamic poses go back to the transforms, bodies that
 * keep still under a moving parent are put to rest, and contact events collected through Bullet's
 * hooks are delivered last, since handlers may change anything. Ray and overlap queries read the
 * same Bullet world between steps.
 */
#include "engine/core/log.h"
#include "engine/physics/internal/bullet_world.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace engine {

namespace physics_detail {

namespace {

// Bullet multiplies the friction of the two objects that touch, so two surfaces of 0.6 slide with
// 0.36.
constexpr float kFriction = 0.6f;

// A body carried by a moving parent rests once it has kept within kRestDrift of one place in
// its parent's frame for this many steps.
constexpr int kStillStepsToRest = 5;
constexpr float kRestDrift = 0.05f;  // units
// A continuous force this close in direction to the one a body came to rest under (a magnet's
// pull, stronger or weaker) presses it on against what holds it and leaves it at rest.
const float kSteadyForceCosine = std::cos(glm::radians(10.0f));

// Bullet reports manifolds through process-wide hooks; one engine (so one world) runs at a time.
WorldState* activeState = nullptr;

void onManifoldStarted(btPersistentManifold* const& manifold) {
    if (activeState) activeState->manifoldStarted(*manifold);
}
void onManifoldEnded(btPersistentManifold* const& manifold) {
    if (activeState) activeState->manifoldEnded(*manifold);
}

// Null for an object that was given no owner, such as the probe in overlapSphere, so callers test
// the result.
const CollisionOwner* ownerOf(const btCollisionObject& object) {
    return static_cast<const CollisionOwner*>(object.getUserPointer());
}

// A root object has depth 0, its child 1. Bodies are sorted by this so that writeBack handles
// parents before their children.
int depthOf(const Transform& t) {
    int depth = 0;
    for (const Transform* p = t.parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// Bullet damps by (1 - d)^dt per step; drag as game code means it divides the velocity by
// (1 + drag × dt) each step.
float dampingForDrag(float drag) {
    // Solves (1 - d)^dt = 1 / (1 + drag × dt) for d. Were dt 0.02, a drag of 1 would give 1 -
    // 1.02^-50, about 0.63, and one step would then divide the velocity by 1.02.
    if (drag <= 0.0f) return 0.0f;
    const float dt = Time::kFixedDeltaTime;
    return 1.0f - std::pow(1.0f + drag * dt, -1.0f / dt);
}

// The volume of the shape's bounding box in its own frame, not of the shape: a sphere of radius 1
// counts as 8. It serves only as a weight for the centre of mass.
float volumeOf(const btCollisionShape& shape) {
    btVector3 low, high;
    shape.getAabb(btTransform::getIdentity(), low, high);
    const btVector3 size = high - low;
    return size.x() * size.y() * size.z();
}

// The absolute value is needed because q and -q are the same rotation. The limit lets through
// turns of up to about 0.16 degrees.
bool nearlyIdentity(const Quat& q) {
    return std::abs(q.w) > 1.0f - 1e-6f;
}

template <typename T>
void eraseValue(std::vector<T*>& list, const T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <typename T>
void eraseOwned(std::vector<std::unique_ptr<T>>& list, const T* value) {
    // The value must be in the list, since erasing end() is undefined. This destroys the record,
    // so callers do it last and use no reference to it afterwards.
    list.erase(std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == value; }));
}

// Keeps a body's parts in creation order whatever order they were built in, so compound children
// and the centre-of-mass sums come out in the same order after a rebuild.
void insertByCreationOrder(std::vector<ColliderRecord*>& list, ColliderRecord* record) {
    auto at = std::upper_bound(list.begin(), list.end(), record, [](auto* a, auto* b) {
        return a->component.creationOrder() < b->component.creationOrder();
    });
    list.insert(at, record);
}

bool acceptsForQuery(const ColliderRecord* c, uint32_t layerMask, bool includeTriggers) {
    // A collider whose shape could not be made, or that found no room in the world, keeps its
    // record but has no shape; queries pass over it.
    if (!c || !c->shape) return false;
    if (!((layerMask >> c->component.gameObject().layer()) & 1u)) return false;
    return includeTriggers || !c->isTrigger;
}

// Closest hit of the colliders a query accepts, compound bodies part by part.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, uint32_t mask, bool triggers)
        : ClosestRayResultCallback(from, to), layerMask(mask), includeTriggers(triggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const CollisionOwner* owner =
            ownerOf(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!owner) return false;
        // A body made of several parts has no single collider here, so it is let through and
        // addSingleResult filters the part that was actually hit.
        return !owner->collider || acceptsForQuery(owner->collider, layerMask, includeTriggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorld) override {
        // For a compound Bullet passes the child's index in m_triangleIndex. Without shape info -1
        // is used, which colliderOf needs only for compounds.
        const int part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* c = colliderOf(*result.m_collisionObject, part);
        // Returning the present fraction records nothing and does not shorten the ray, so a
        // rejected part does not hide an accepted one behind it.
        if (!acceptsForQuery(c, layerMask, includeTriggers)) return m_closestHitFraction;
        collider = c;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorld);
    }

    uint32_t layerMask;
    bool includeTriggers;
    ColliderRecord* collider = nullptr;
};

// Gathers the accepted colliders that touch the probe. One collider can be added several times,
// once per contact point; overlapSphere removes the repeats.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const btCollisionObject& probeObject, uint32_t mask, bool triggers)
        : probe(probeObject), layerMask(mask), includeTriggers(triggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const CollisionOwner* owner =
            ownerOf(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!owner) return false;
        return !owner->collider || acceptsForQuery(owner->collider, layerMask, includeTriggers);
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int,
                             int, const btCollisionObjectWrapper* wrap1, int, int) override {
        // Bullet may hand over the probe as either of the two objects, so the other one is picked
        // by comparing addresses.
        const btCollisionObjectWrapper* other =
            wrap0->getCollisionObject() == &probe ? wrap1 : wrap0;
        // The wrapper of a compound's part carries the part's shape; triangles of a mesh hang
        // below the mesh's wrapper.
        ColliderRecord* c = nullptr;
        for (const btCollisionObjectWrapper* w = other; w && !c; w = w->m_parent)
            c = static_cast<ColliderRecord*>(w->getCollisionShape()->getUserPointer());
        // Bullet also reports points that are close but still apart, with a positive distance;
        // those do not count as overlap.
        if (point.getDistance() <= 0.0f && acceptsForQuery(c, layerMask, includeTriggers))
            found.push_back(c);
        return 0.0f;
    }

    const btCollisionObject& probe;
    uint32_t layerMask;
    bool includeTriggers;
    std::vector<ColliderRecord*> found;
};

}  // namespace

// Finds the collider behind a Bullet object. An object with one collider names it in its owner and
// the index is ignored; for a compound the index picks the child, whose shape points back to its
// record. An empty body or an index out of range, such as -1 on a compound, gives null.
ColliderRecord* colliderOf(const btCollisionObject& object, int childIndex) {
    const CollisionOwner* owner = ownerOf(object);
    if (!owner) return nullptr;
    if (owner->collider) return owner->collider;
    const btCollisionShape* shape = object.getCollisionShape();
    if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return nullptr;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
    return static_cast<ColliderRecord*>(compound->getChildShape(childIndex)->getUserPointer());
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const CollisionOwner* o0 = ownerOf(*static_cast<const btCollisionObject*>(p0->m_clientObject));
    const CollisionOwner* o1 = ownerOf(*static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!o0 || !o1) return true;
    // Two objects without a body cannot produce a pair, so a trigger that belongs to no body does
    // not notice static colliders.
    if (!o0->body && !o1->body) return false;
    // Keeps a body from pairing with the triggers that ride on it. Two null bodies were dealt with
    // above.
    if (o0->body == o1->body) return false;
    if (!sweeping) return true;
    const auto* body0 =
        btRigidBody::upcast(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const auto* body1 =
        btRigidBody::upcast(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!body0 || !body1 || body0->isStaticOrKinematicObject() ||
        body1->isStaticOrKinematicObject())
        return true;
    // The thresholds come from configureBody as half the thinnest extent. With 0.5 and 0.2, a
    // relative movement of 0.3 in one step exceeds the smaller and keeps the pair; 0.1 drops it
    // while sweeping.
    const float threshold =
        std::min(body0->getCcdMotionThreshold(), body1->getCcdMotionThreshold());
    const btVector3 apart =
        (body0->getLinearVelocity() - body1->getLinearVelocity()) * Time::kFixedDeltaTime;
    return apart.length2() > threshold * threshold;
}

bool Dispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) {
    const CollisionOwner* o0 = ownerOf(*body0);
    const CollisionOwner* o1 = ownerOf(*body1);
    // Siblings that each rest or are kinematic need no contacts worked out between them, which is
    // what makes a resting pile cheap. As soon as one of them is awake and dynamic the pair is
    // computed again.
    if (o0 && o1 && o0->body && o1->body) {
        const BodyRecord& b0 = *o0->body;
        const BodyRecord& b1 = *o1->body;
        const Transform* parent = b0.component.transform().parent();
        if (parent && parent == b1.component.transform().parent() &&
            (b0.resting || b0.component.isKinematic()) &&
            (b1.resting || b1.component.isKinematic()))
            return false;
    }
    return btCollisionDispatcher::needsCollision(body0, body1);
}

// ---------------------------------------------------------------------------------------------
// Set-up and tear-down

WorldState::WorldState(const PhysicsSettings& s) : settings(s) {
    // One kind of algorithm serves both orders of the pair; the flag tells it that here the box
    // comes first.
    boxSphere.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    world.setGravity(toBt(settings.gravity));
    // Static objects get their bounds refreshed when they move, not every step.
    world.setForceUpdateAllAabbs(false);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    activeState = this;
    gContactStartedCallback = onManifoldStarted;
    gContactEndedCallback = onManifoldEnded;
}

WorldState::~WorldState() {
    // The hooks are cut off before anything is removed, because removing objects ends their
    // contacts and would call back into a state that is being torn down.
    activeState = nullptr;
    gContactStartedCallback = nullptr;
    gContactEndedCallback = nullptr;
    // Constraints refer to the bodies, so they leave the world first. Clearing each component's
    // record pointer matters because the components can outlive this state.
    for (auto& j : joints) {
        if (j->constraint) world.removeConstraint(j->constraint.get());
        j->component.record_.value = nullptr;
    }
    for (auto& b : bodies) {
        if (b->inWorld) world.removeRigidBody(b->body.get());
        b->component.record_.value = nullptr;
    }
    for (auto& c : colliders) {
        if (c->object) world.removeCollisionObject(c->object.get());
        c->component.record_.value = nullptr;
    }
    // Bodies are destroyed before colliders, since their Bullet objects and compounds point at
    // shapes that the collider records own.
    joints.clear();
    bodies.clear();
    colliders.clear();
}

// ---------------------------------------------------------------------------------------------
// Registration

BodyRecord& WorldState::addBody(Rigidbody& component) {
    // Only the record is made here. The Bullet body comes with the next rebuildPending, after the
    // colliders have been assigned.
    bodies.push_back(std::make_unique<BodyRecord>(*this, component));
    BodyRecord& b = *bodies.back();
    component.record_.value = &b;
    bodiesNeedSorting = true;
    jointsDirty = true;
    queueBody(b);
    // Colliders below that were static or part of an outer body may now belong to this one.
    for (Collider* c : component.gameObject().getComponentsInChildren<Collider>())
        if (ColliderRecord* r = c->record_.value) queueCollider(*r);
    return b;
}

// Undoes all that refers to the body before its record is freed: joints, the wake list, the world,
// its parts and the rebuild queue. Its colliders are queued again and join an outer body or become
// static at the next step.
void WorldState::removeBody(BodyRecord& b) {
    releaseJoints(b);
    if (b.wakeQueued) eraseValue(wakeList, &b);
    if (b.inWorld) takeOutBody(b);
    // Copied, and the body's own lists emptied, so that the loop does not run over lists that are
    // changing. With `body` null, unbuildCollider also does not queue this body again.
    std::vector<ColliderRecord*> parts = b.solids;
    parts.insert(parts.end(), b.triggers.begin(), b.triggers.end());
    b.solids.clear();
    b.triggers.clear();
    for (ColliderRecord* c : parts) {
        c->body = nullptr;  // the body goes; the collider finds another or becomes static
        unbuildCollider(*c);
        queueCollider(*c);
    }
    if (b.queued) eraseValue(dirtyBodies, &b);
    b.component.record_.value = nullptr;
    jointsDirty = true;
    if (b.body) world.retire(std::move(b.body));
    eraseOwned(bodies, &b);
}

ColliderRecord& WorldState::addCollider(Collider& component) {
    colliders.push_back(std::make_unique<ColliderRecord>(*this, component));
    ColliderRecord& c = *colliders.back();
    component.record_.value = &c;
    queueCollider(c);
    return c;
}

void WorldState::removeCollider(ColliderRecord& c) {
    // Must come first: it detaches the collider from its body and the world while the record is
    // still whole. The queue entry goes next, or rebuildPending would follow a dangling pointer.
    unbuildCollider(c);
    if (c.queued) eraseValue(unresolved, &c);
    c.component.record_.value = nullptr;
    eraseOwned(colliders, &c);
}

JointRecord& WorldState::addJoint(Joint& component) {
    joints.push_back(std::make_unique<JointRecord>(*this, component));
    JointRecord& j = *joints.back();
    component.record_.value = &j;
    jointsDirty = true;
    return j;
}

void WorldState::removeJoint(JointRecord& j) {
    destroyConstraint(j);
    j.component.record_.value = nullptr;
    eraseOwned(joints, &j);
}

void WorldState::colliderChanged(ColliderRecord& c) {
    // Makes resolveCollider rebuild even though body and trigger flag are the same as before.
    c.shapeStale = true;
    queueCollider(c);
}

void WorldState::motionTypeChanged(BodyRecord& b) {
    if (!b.body) return;  // the first build reads the switch
    b.resting = false;
    b.stillSteps = 0;
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->clearForces();
    // Forces gathered under the old motion type are dropped, so none of them acts after the
    // switch.
    b.force = b.acceleration = Vec3(0.0f);
    if (!b.inWorld) return;
    // Bullet keeps static and kinematic bodies apart from dynamic ones; switching means taking
    // the body out and putting it back. Its joints hold references only and stay.
    takeOutBody(b);
    // Bullet derives a kinematic body's velocity from the interpolation pose, so an old one would
    // give a false velocity on the first step.
    b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
    b.body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    b.body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    // Has to precede insertBody, because Bullet sorts a body by its flags as it is added.
    configureBody(b);
    insertBody(b);
}

void WorldState::bodySettingsChanged(BodyRecord& b) {
    // A body that is not built or not in the world needs nothing now: buildBody calls
    // configureBody before it inserts the body.
    if (!b.body || !b.inWorld) return;
    b.resting = false;
    b.stillSteps = 0;
    // If the body was resting, this also gives back the mass and flags that rest() took away.
    configureBody(b);
    b.body->activate(true);
}

void WorldState::jointChanged(JointRecord& j) {
    // Forces buildJoint to make the constraint anew even when both bodies are unchanged.
    j.dirty = true;
    jointsDirty = true;
}

void WorldState::queueCollider(ColliderRecord& c) {
    // The flag keeps a record in the list once, however many changes arrive before the next step.
    if (c.queued) return;
    c.queued = true;
    unresolved.push_back(&c);
}

void WorldState::queueBody(BodyRecord& b) {
    if (b.queued) return;
    b.queued = true;
    dirtyBodies.push_back(&b);
}

BodyRecord* WorldState::nearestBody(const Collider& collider) const {
    Rigidbody* body = collider.attachedRigidbody();
    // Null as well when the Rigidbody has no record here; the collider is then built as a static
    // one.
    return body ? body->record_.value : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building Bullet objects

void WorldState::rebuildPending() {
    // Colliders come first because resolving them queues the bodies they leave or join. Building
    // bodies marks the order and the joints as stale, so those two follow. The queue is swapped
    // out and each flag cleared before the work, so a record can be queued again.
    std::vector<ColliderRecord*> pendingColliders;
    pendingColliders.swap(unresolved);
    for (ColliderRecord* c : pendingColliders) {
        c->queued = false;
        resolveCollider(*c);
    }
    std::vector<BodyRecord*> pendingBodies;
    pendingBodies.swap(dirtyBodies);
    for (BodyRecord* b : pendingBodies) {
        b->queued = false;
        buildBody(*b);
    }
    if (bodiesNeedSorting) {
        bodiesNeedSorting = false;
        // Stable, so bodies of equal depth keep their relative order from step to step.
        std::stable_sort(bodies.begin(), bodies.end(),
                         [](auto& a, auto& b) { return a->depth < b->depth; });
    }
    if (jointsDirty) {
        jointsDirty = false;
        for (auto& j : joints)
            buildJoint(*j);
    }
}

void WorldState::resolveCollider(ColliderRecord& c) {
    BodyRecord* target = nearestBody(c.component);
    // Nothing to do when the shape is current and both the body and the trigger flag match what
    // was built. Any difference takes the collider apart and builds it again.
    if (c.built && !c.shapeStale && target == c.body && c.isTrigger == c.component.isTrigger())
        return;
    unbuildCollider(c);
    buildCollider(c, target);
}

void WorldState::buildCollider(ColliderRecord& c, BodyRecord* target) {
    Collider& component = c.component;
    Transform& t = component.transform();
    // Set before anything can fail, so a collider without a usable shape logs its error once and
    // is not tried again until something about it changes.
    c.built = true;
    c.shapeStale = false;
    c.isTrigger = component.isTrigger();
    // A new id for every build makes a rebuilt collider count as a new partner, so its contacts
    // are reported afresh. The ids also order the two sides of a pair.
    c.pairId = nextPairId++;
    c.builtScale = t.lossyScale();
    c.syncedVersion = t.poseVersion();
    std::string error;
    if (target && !component.canJoinBody())
        error = "a triangle mesh cannot be part of a body (make it convex)";
    else
        c.shape = component.makeShape(c.builtScale, error);
    if (!c.shape) {
        logErrorf("{} on '{}': {}", component.typeName(), component.gameObject().name(), error);
        return;
    }
    // Only static colliders and triggers get a Bullet object of their own and need room; a solid
    // part is carried inside its body's shape.
    if ((!target || c.isTrigger) && !hasRoom(component.gameObject())) {
        c.shape.reset();
        return;
    }
    // The way back from a Bullet shape to its record, used by colliderOf and OverlapCallback.
    c.shape->setUserPointer(&c);
    c.owner = {target, &c};
    c.body = target;
    if (target) {
        insertByCreationOrder(c.isTrigger ? target->triggers : target->solids, &c);
        queueBody(*target);  // places the part and the triggers
    }
    if (!target || c.isTrigger) {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setCollisionShape(c.shape.get());
        c.object->setUserPointer(&c.owner);
        c.object->setFriction(kFriction);
        // A trigger on a body is kinematic because followTriggers moves it along; without a body
        // it stays static.
        int flags =
            target ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.object->setCollisionFlags(flags);
        if (!target) {
            // The centre is scaled in the collider's own frame and then rotated: (0, 1, 0) at
            // scale 2 lies two units along the object's own Y. Triggers on a body are placed by
            // followTriggers instead.
            const Vec3 scaledCenter = component.center() * c.builtScale;
            c.object->setWorldTransform(
                toBt(t.position() + t.rotation() * scaledCenter, t.rotation()));
        }
        const int layer = component.gameObject().layer();
        world.addCollisionObject(c.object.get(), layerGroup(layer), layerMask(layer));
        // Static objects only matter to awake neighbours; triggers riding a body are checked
        // every step.
        c.object->forceActivationState(target ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    }
}

void WorldState::unbuildCollider(ColliderRecord& c) {
    if (c.object) {
        // Must run before the removal, while the contacts that show the neighbours still exist.
        wakeNeighbours(*c.object);
        world.removeCollisionObject(c.object.get());
        world.retire(std::move(c.object));
    }
    if (BodyRecord* b = c.body) {
        if (c.isTrigger) {
            eraseValue(b->triggers, &c);
        } else {
            eraseValue(b->solids, &c);
            // The body's shape holds this collider's shape: out of the simulation until rebuilt.
            releaseJoints(*b);
            if (b->inWorld) takeOutBody(*b);
        }
        // The body is rebuilt in either case: without a solid its shape and centre of mass change,
        // and trigger offsets are measured from that centre.
        queueBody(*b);
        c.body = nullptr;
    }
    // The Bullet body may still point at this shape. That holds only because it is out of the
    // world and buildBody sets another shape before putting it back.
    c.shape.reset();
    c.built = false;
}

bool WorldState::hasRoom(const GameObject& what) {
    if (world.getNumCollisionObjects() < kCapacity) return true;
    logErrorf("physics world full ({} objects): '{}' is left out of the simulation",
              world.getNumCollisionObjects(), what.name());
    return false;
}

void WorldState::placeColliderObject(ColliderRecord& c) {
    Transform& t = c.component.transform();
    // Uses the scale the shape was built with, so centre and shape agree; a change of scale goes
    // through colliderChanged instead.
    const Vec3 scaledCenter = c.component.center() * c.builtScale;
    c.object->setWorldTransform(toBt(t.position() + t.rotation() * scaledCenter, t.rotation()));
    // Moving the object does not refresh its bounds, because the constructor turned off the
    // refresh of all objects in each step.
    world.updateSingleAabb(c.object.get());
}

void WorldState::buildBody(BodyRecord& b) {
    // Joints and world membership are undone first, since the shape and the origin of the Bullet
    // frame may both change below. The joints come back through jointsDirty once the body is in
    // the world again.
    releaseJoints(b);
    if (b.inWorld) takeOutBody(b);
    Transform& t = b.component.transform();
    const Vec3 bodyPosition = t.position();
    const Quat bodyRotation = t.rotation();
    const Quat toBodyFrame = glm::inverse(bodyRotation);
    // Centre of the collider relative to the body's object.
    auto partCentre = [&](ColliderRecord& c) {
        // The relative pose is kept in the record as well, because syncCollider compares against
        // it to see whether a part moved within its body.
        Transform& ct = c.component.transform();
        c.relativeRotation = toBodyFrame * ct.rotation();
        c.relativePosition = toBodyFrame * (ct.position() - bodyPosition);
        return c.relativePosition + c.relativeRotation * (c.component.center() * c.builtScale);
    };

    // The centre of mass is the volume-weighted centre of the solid parts.
    std::vector<std::pair<ColliderRecord*, Vec3>> parts;
    Vec3 weighted(0.0f);
    float totalVolume = 0.0f;
    for (ColliderRecord* c : b.solids) {
        const Vec3 centre = partCentre(*c);
        // The floor keeps a flat shape, whose box has no volume, from making the total zero.
        const float volume = std::max(volumeOf(*c->shape), 1e-9f);
        parts.emplace_back(c, centre);
        weighted += centre * volume;
        totalVolume += volume;
    }
    // A part of volume 1 at x = 0 and one of volume 3 at x = 4 give 12 / 4 = 3. Without solid
    // parts the centre is the object's origin.
    b.centerOfMass = totalVolume > 0.0f ? weighted / totalVolume : Vec3(0.0f);

    btCollisionShape* shape = nullptr;
    // A single part that is not turned needs no compound: its offset is carried entirely by the
    // centre of mass. Bullet has no place for a rotation there, so a turned part takes the
    // compound path below.
    if (parts.size() == 1 && nearlyIdentity(parts[0].first->relativeRotation)) {
        b.ownShape.reset();
        shape = parts[0].first->shape.get();
        b.owner = {&b, parts[0].first};
    } else if (parts.empty()) {
        b.ownShape = std::make_unique<btEmptyShape>();
        shape = b.ownShape.get();
        b.owner = {&b, nullptr};
    } else {
        // Bullet treats a body's origin as its centre of mass, so the children are placed relative
        // to that point and not to the object's origin.
        auto compound = std::make_unique<btCompoundShape>(true, int(parts.size()));
        for (auto& [c, centre] : parts)
            compound->addChildShape(toBt(centre - b.centerOfMass, c->relativeRotation),
                                    c->shape.get());
        shape = compound.get();
        b.ownShape = std::move(compound);
        b.owner = {&b, nullptr};
    }
    for (ColliderRecord* c : b.triggers)
        c->bodyOffset = toBt(partCentre(*c) - b.centerOfMass, c->relativeRotation);

    const btTransform frame = toBt(bodyPosition + bodyRotation * b.centerOfMass, bodyRotation);
    if (!b.body) {
        // The mass of 1 only lets the body be constructed; configureBody sets the real one. The
        // initial velocities apply to this first build alone, and later rebuilds keep the velocity
        // the body has.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape);
        info.m_friction = kFriction;
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setLinearVelocity(toBt(b.initialVelocity));
        b.body->setAngularVelocity(toBt(b.initialAngularVelocity));
    } else {
        b.body->setCollisionShape(shape);
    }
    b.body->setUserPointer(&b.owner);
    b.body->setWorldTransform(frame);
    b.body->setInterpolationWorldTransform(frame);
    configureBody(b);
    insertBody(b);
    // Records the pose just used, so the next syncBody does not mistake it for a move.
    b.syncedVersion = t.poseVersion();
    b.parent = t.parent();
    b.localPosition = t.localPosition();
    b.localRotation = t.localRotation();
    b.depth = depthOf(t);
    bodiesNeedSorting = true;
    jointsDirty = true;
}

// Brings the Bullet body in line with all of the component's settings. wake() relies on this to
// reverse rest(), so whatever rest() changes in mass, flags or motion threshold must be set here
// too.
void WorldState::configureBody(BodyRecord& b) {
    const Rigidbody& rb = b.component;
    btRigidBody& body = *b.body;
    if (rb.isKinematic_) {
        body.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        // The same floor is used in applyForces, so an acceleration turned into a force gives back
        // that acceleration.
        const float mass = std::max(rb.mass_, kMinimumMass);
        const btCollisionShape& shape = *body.getCollisionShape();
        btVector3 inertia(0, 0, 0);
        // An empty shape has no extent to work out an inertia from, so one in proportion to the
        // mass is used and the body can still turn.
        if (shape.getShapeType() == EMPTY_SHAPE_PROXYTYPE)
            inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
        else
            shape.calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
    }
    body.updateInertiaTensor();
    // The two flags handled here are cleared first and then set as needed; the others stay as
    // Bullet left them.
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (rb.isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (!rb.contactResponse_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body.setCollisionFlags(flags);
    // Without this flag Bullet would give the body the world's gravity again each time it is
    // added.
    body.setFlags(rb.useGravity_ ? body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                                 : body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(rb.useGravity_ ? toBt(settings.gravity) : btVector3(0, 0, 0));
    body.setDamping(dampingForDrag(rb.drag_), dampingForDrag(rb.angularDrag_));
    const btVector3 linear = toBt(linearFreedom(rb.constraints_));
    const btVector3 angular = toBt(angularFreedom(rb.constraints_));
    body.setLinearFactor(linear);
    body.setAngularFactor(angular);
    // The factors hold back later changes only, so speed the body already has along a newly frozen
    // axis is removed here.
    body.setLinearVelocity(body.getLinearVelocity() * linear);
    body.setAngularVelocity(body.getAngularVelocity() * angular);
    // Continuous collision for bodies moving more than half their thickness in a step.
    float halfThickness = 0.0f;
    if (!rb.isKinematic_ && body.getCollisionShape()->getShapeType() != EMPTY_SHAPE_PROXYTYPE) {
        btVector3 low, high;
        body.getCollisionShape()->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 half = (high - low) * 0.5f;
        // A box of 2 × 1 × 0.4 gives 0.2: it is swept once it moves more than 0.2 in a step, with
        // a sphere of radius 0.18. Kinematic and empty bodies keep 0, which turns sweeping off in
        // Bullet.
        halfThickness = std::min({half.x(), half.y(), half.z()});
    }
    body.setCcdMotionThreshold(halfThickness);
    body.setCcdSweptSphereRadius(halfThickness * 0.9f);
}

void WorldState::insertBody(BodyRecord& b) {
    // With no room `inWorld` stays false, and the stepping code passes the body over.
    if (!hasRoom(b.component.gameObject())) return;
    const int layer = b.component.gameObject().layer();
    world.addRigidBody(b.body.get(), layerGroup(layer), layerMask(layer));
    if (b.component.isKinematic_) {
        b.body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->setDeactivationTime(0.0f);
    }
    b.inWorld = true;
    b.resting = false;
    b.stillSteps = 0;
}

void WorldState::takeOutBody(BodyRecord& b) {
    // Needs the contacts, which disappear with the removal on the next line.
    wakeNeighbours(*b.body);
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
    b.resting = false;  // it comes back awake
}

void WorldState::releaseJoints(const BodyRecord& b) {
    // A constraint holds references to both Bullet bodies, so it must be gone before either is
    // rebuilt or freed. jointsDirty lets buildJoint make it again when both are back.
    for (auto& j : joints)
        if (j->own == &b || j->connected == &b) {
            destroyConstraint(*j);
            jointsDirty = true;
        }
}

void WorldState::destroyConstraint(JointRecord& j) {
    if (j.constraint) {
        world.removeConstraint(j.constraint.get());
        j.constraint.reset();
    }
    // Clearing both ends makes buildJoint see the joint as unbuilt, and releaseJoints no longer
    // matches it.
    j.own = j.connected = nullptr;
}

void WorldState::buildJoint(JointRecord& j) {
    Joint& joint = j.component;
    Rigidbody* ownBody = joint.gameObject().getComponent<Rigidbody>();
    Rigidbody* otherBody = joint.connectedBody();
    BodyRecord* own = ownBody ? ownBody->record_.value : nullptr;
    BodyRecord* connected = otherBody ? otherBody->record_.value : nullptr;
    // Runs for every joint whenever any is stale, so a constraint whose two bodies are unchanged
    // is kept as it is.
    if (j.constraint && !j.dirty && j.own == own && j.connected == connected) return;
    destroyConstraint(j);
    j.dirty = false;
    // Both of these are mistakes in the set-up and are logged once per record, however often the
    // joints are rebuilt.
    if (!ownBody || ownBody == otherBody) {
        if (!j.reportedMissingBody)
            logErrorf("{} on '{}': {}", joint.typeName(), joint.gameObject().name(),
                      ownBody ? "connected to its own body" : "needs a Rigidbody on its object");
        j.reportedMissingBody = true;
        return;
    }
    if (!own || !own->inWorld || (otherBody && (!connected || !connected->inWorld)))
        return;  // made when both bodies are in the simulation
    // Without a connected body the joint holds to Bullet's immovable body, that is, to a place in
    // the world.
    btRigidBody& other = connected ? *connected->body : btTypedConstraint::getFixedBody();
    Transform& t = joint.transform();
    j.constraint =
        joint.makeConstraint(*own->body, other, t.transformPoint(joint.anchor()), t.rotation());
    // Bullet's second argument switches collisions between the two bodies off, hence the negation.
    world.addConstraint(j.constraint.get(), !joint.enableCollision());
    j.own = own;
    j.connected = connected;
}

// ---------------------------------------------------------------------------------------------
// Stepping

void WorldState::prepare() {
    // The order matters: comparing transforms queues the changes, rebuilding carries them out, and
    // only then do the bodies have the poses and offsets that the triggers follow.
    syncTransforms();
    rebuildPending();
    followTriggers();
}

void WorldState::syncTransforms() {
    for (auto& b : bodies) {
        // Cleared for each body on every step, because syncBody returns early for one that did not
        // move and that body must not count as carried.
        b->carried = false;
        if (b->inWorld) syncBody(*b);
    }
    // Colliders on a body's own object are looked at with the body.
    for (auto& c : colliders)
        if (c->built && !c->queued &&
            !(c->body && &c->body->component.gameObject() == &c->component.gameObject()))
            syncCollider(*c);
}

void WorldState::syncBody(BodyRecord& b) {
    Transform& t = b.component.transform();
    // writeBack stores the version its own write produced, so a simulated pose is not taken for a
    // move made by game code.
    if (t.poseVersion() == b.syncedVersion) return;
    const Vec3 position = t.position();
    const Quat rotation = t.rotation();
    const btTransform frame = toBt(position + rotation * b.centerOfMass, rotation);
    const bool reparented = t.parent() != b.parent;
    // Moved along by its parent alone (a parent set to where it was moves nothing). Resting
    // lasts while that goes on: under a still parent bodies are Bullet's to put to sleep.
    b.carried = !reparented && t.parent() && t.localPosition() == b.localPosition &&
                t.localRotation() == b.localRotation && !(frame == b.body->getWorldTransform());
    // A resting body that was moved by itself or given another parent becomes dynamic again before
    // its new pose is applied below.
    if (b.resting && !b.carried) wake(b);
    if (b.component.isKinematic_ || b.resting) {
        // Bullet derives the kinematic velocity from the pose at the last step, so the body
        // pushes what it moves into; moved to another parent it jumps there instead. A resting
        // body is carried as the dynamic bodies beside it are, pushing nothing by that.
        b.body->setWorldTransform(frame);
        if (reparented || b.resting) b.body->setInterpolationWorldTransform(frame);
    } else {
        // Sets the interpolation pose as well, so a dynamic body jumps to the new place and keeps
        // its velocity.
        b.body->setCenterOfMassTransform(frame);
        b.body->activate(true);
    }
    b.syncedVersion = t.poseVersion();
    const Vec3 scale = t.lossyScale();
    for (auto* parts : {&b.solids, &b.triggers})
        for (ColliderRecord* c : *parts)
            if (&c->component.transform() == &t && c->builtScale != scale) colliderChanged(*c);
    // Kept for the next step's test of whether the parent alone moved the body.
    b.parent = t.parent();
    b.localPosition = t.localPosition();
    b.localRotation = t.localRotation();
    // Re-parenting here or above changes the depth.
    const int depth = depthOf(t);
    // Only marks the list: it is being walked by syncTransforms and is sorted later, in
    // rebuildPending.
    if (depth != b.depth) bodiesNeedSorting = true;
    b.depth = depth;
}

void WorldState::syncCollider(ColliderRecord& c) {
    Transform& t = c.component.transform();
    if (t.poseVersion() == c.syncedVersion) return;
    c.syncedVersion = t.poseVersion();
    // Checked first, because a new scale needs a new shape and the rebuild then deals with the
    // body and the pose as well.
    if (t.lossyScale() != c.builtScale) {
        colliderChanged(c);
        return;
    }
    BodyRecord* b = c.body;
    if (nearestBody(c.component) != b) {
        queueCollider(c);  // re-parented into or out of a body
        return;
    }
    if (!c.shape) return;
    if (!b) {
        placeColliderObject(c);
        return;
    }
    Transform& bt = b->component.transform();
    // A part that moved within its body reshapes the body.
    const Quat toBodyFrame = glm::inverse(bt.rotation());
    // Measured in the body's frame, so a collider that merely travels with its body shows no
    // difference and queues nothing.
    const Vec3 relativePosition = toBodyFrame * (t.position() - bt.position());
    const Quat relativeRotation = toBodyFrame * t.rotation();
    // Allows for rounding: 1e-4 units, or a turn of about 0.16 degrees. The absolute value is
    // there because q and -q are the same rotation.
    if (glm::length(relativePosition - c.relativePosition) > 1e-4f ||
        std::abs(glm::dot(relativeRotation, c.relativeRotation)) < 1.0f - 1e-6f)
        queueBody(*b);
}

void WorldState::followTriggers() {
    for (auto& b : bodies) {
        // `bodyOffset` starts at the centre of mass, as Bullet's body frame does, so the two
        // transforms multiply directly.
        if (!b->inWorld || b->triggers.empty()) continue;
        for (ColliderRecord* c : b->triggers)
            c->object->setWorldTransform(b->body->getWorldTransform() * c->bodyOffset);
    }
}

void WorldState::applyForces() {
    for (auto& b : bodies) {
        if (!b->inWorld) continue;
        // Lets writeBack store the last pose of a body that falls asleep during the coming step.
        b->awakeBeforeStep = b->body->isActive();
        b->appliedForce = Vec3(0.0f);
        if (b->force == Vec3(0.0f) && b->acceleration == Vec3(0.0f)) continue;
        if (!b->component.isKinematic_) {
            // Acceleration becomes a force through the mass, so both kinds can be applied in one
            // call.
            const Vec3 force =
                b->force + b->acceleration * std::max(b->component.mass_, kMinimumMass);
            if (b->resting) {
                // Compared in the parent's frame, so a turning vehicle does not make a steady pull
                // look new. A resting body has a parent here, because syncBody has already woken
                // one that lost or changed it.
                const Vec3 local =
                    glm::inverse(b->component.transform().parent()->rotation()) * force;
                // With a resting force of 10, a new one of 4 at 5 degrees gives 39.8 against a
                // limit of 39.4 and leaves the body at rest; at 20 degrees it gives 37.6 and wakes
                // it.
                const float along = glm::dot(local, b->restingForce);
                const float steady =
                    kSteadyForceCosine * glm::length(local) * glm::length(b->restingForce);
                // The first test matters for a body that came to rest under no force: both sides
                // are then 0, and without it no push could wake it.
                if (along > 0.0f && along >= steady) {
                    b->force = b->acceleration = Vec3(0.0f);
                    continue;
                }
                // Gives back the mass first; on a body of mass zero the force would do nothing.
                wake(*b);
            }
            b->body->applyCentralForce(toBt(force));
            b->body->activate(true);
            b->awakeBeforeStep = true;
            b->appliedForce = force;
        }
        // Forces last for one step. Those on a kinematic body are dropped here unused.
        b->force = b->acceleration = Vec3(0.0f);
    }
}

void WorldState::step(float dt) {
    // Ends left by removals since the last step name records that may be gone.
    flushPendingEnd();
    prepare();
    // Follows prepare because rebuilding may take bodies out and queue the neighbours that rested
    // against them.
    wakeWaiting();
    applyForces();
    // While this is set, contacts that begin or end may wake resting bodies. Ends caused by
    // removals outside the simulation are left to wakeNeighbours.
    stepping = true;
    // With zero substeps Bullet simulates exactly one step of length dt, without gathering time or
    // interpolating.
    world.stepSimulation(dt, 0, dt);
    // The last end of the step may still be held back, and it has to be handled while `stepping`
    // is set to count for waking.
    flushPendingEnd();
    stepping = false;
    writeBack();
    wakeWaiting();
    // Reads the local positions that writeBack has just stored, so it cannot run earlier.
    restStillBodies();
    deliverCallbacks();
}

void WorldState::writeBack() {
    // Bodies are ordered by depth, so a parent is written before the children it carries.
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        // Kinematic and resting bodies follow their transforms, so nothing is written back for
        // them.
        if (!b.inWorld || b.component.isKinematic_ || b.resting) continue;
        // A body asleep both before and after the step has not moved; skipping it leaves its
        // transform's version alone.
        if (!b.awakeBeforeStep && !b.body->isActive()) continue;
        const btTransform& frame = b.body->getWorldTransform();
        const Quat rotation = toQuat(frame.getRotation());
        // Reverses the placing done in buildBody: from the centre of mass back to the object's
        // origin.
        const Vec3 position = toVec3(frame.getOrigin()) - rotation * b.centerOfMass;
        Transform& t = b.component.transform();
        t.setPositionAndRotation(position, rotation);
        b.syncedVersion = t.poseVersion();
        // Read back from the transform, because syncBody compares these values exactly.
        b.localPosition = t.localPosition();
        b.localRotation = t.localRotation();
    }
}

// ---------------------------------------------------------------------------------------------
// Rest
//
// A stack pressed together by its magnets never stops moving in the world, since the vehicle
// carries it, and Bullet's sleeping (which looks at world motion and wakes whatever a moving
// kinematic body touches) never sends it to sleep: every bomb of a large pile was solved against
// its neighbours every step. Still in the frame of what carries them, they rest instead.

bool WorldState::hasJoints(const BodyRecord& b) const {
    // Compares components and not constraints, so a joint that is not built at the moment also
    // keeps its bodies from resting.
    return std::any_of(joints.begin(), joints.end(), [&](auto& j) {
        return &j->component.gameObject() == &b.component.gameObject() ||
               j->component.connectedBody() == &b.component;
    });
}

void WorldState::restStillBodies() {
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        if (!b.inWorld || b.component.isKinematic_ || b.resting) continue;
        // Bodies lying still under a still parent are Bullet's to put to sleep.
        if (!b.carried) {
            // The steps must be consecutive, so one step without being carried starts the count
            // again.
            b.stillSteps = 0;
            continue;
        }
        const Transform& t = b.component.transform();
        // Pressed into a pile a body trembles in place: its velocity after a step is seldom
        // small, its drift is.
        if (b.stillSteps > 0 && glm::length(t.localPosition() - b.stillAt) < kRestDrift) {
            // The first sighting counts as 1, so four more steps near `stillAt` bring the count to
            // 5. That place is not updated on the way: a creep of 0.02 per step reaches 0.06 on
            // the third and starts over. A jointed body keeps counting and can rest once the joint
            // is gone.
            if (++b.stillSteps >= kStillStepsToRest && !hasJoints(b)) rest(b);
            continue;
        }
        b.stillSteps = 1;
        b.stillAt = t.localPosition();
    }
}

// Turns the body into a massless kinematic one that syncBody carries with its parent. Only for a
// body with a parent, which `carried` ensures; wake() reverses it through configureBody.
void WorldState::rest(BodyRecord& b) {
    b.resting = true;
    b.stillSteps = 0;
    // Kept in the parent's frame, where applyForces compares later forces with it.
    b.restingForce = glm::inverse(b.component.transform().parent()->rotation()) * b.appliedForce;
    btRigidBody& body = *b.body;
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.clearForces();
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.updateInertiaTensor();
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // With pose and interpolation pose equal, Bullet finds no motion in the body at the moment it
    // turns kinematic.
    body.setInterpolationWorldTransform(body.getWorldTransform());
    body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    body.setCcdMotionThreshold(0.0f);
    body.forceActivationState(DISABLE_DEACTIVATION);
}

void WorldState::wake(BodyRecord& b) {
    // A body outside the world needs nothing: takeOutBody has already cleared the flag.
    if (!b.resting || !b.inWorld) return;
    b.resting = false;
    b.stillSteps = 0;
    configureBody(b);
    b.body->forceActivationState(ACTIVE_TAG);
    b.body->setDeactivationTime(0.0f);
}

void WorldState::queueWake(BodyRecord& b) {
    if (b.wakeQueued) return;
    // Only noted here, because the call may come from Bullet's contact hooks in the middle of a
    // step, when mass and flags should not change. wakeWaiting does the work.
    b.wakeQueued = true;
    wakeList.push_back(&b);
}

void WorldState::wakeWaiting() {
    std::vector<BodyRecord*> waking;
    waking.swap(wakeList);
    for (BodyRecord* b : waking) {
        b->wakeQueued = false;
        wake(*b);
    }
}

void WorldState::wakeNeighbours(const btCollisionObject& object) {
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        // A manifold without contacts only means that the bounding boxes meet; such a neighbour
        // was not touching.
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* other = m->getBody0() == &object   ? m->getBody1()
                                         : m->getBody1() == &object ? m->getBody0()
                                                                    : nullptr;
        if (!other) continue;
        const CollisionOwner* owner = ownerOf(*other);
        // Unlike contactChanged, this makes no exception for bodies under the same parent: what
        // leaves may have been holding them up.
        if (owner && owner->body && owner->body->resting) queueWake(*owner->body);
    }
}

void WorldState::contactChanged(const ColliderRecord& a, const ColliderRecord& b) {
    if (a.isTrigger || b.isTrigger) return;
    // Bodies carried by the same parent press on one another as a pile: a neighbour coming or
    // going there leaves a body at rest (one leaving the simulation wakes it, wakeNeighbours).
    auto ridesWith = [](const BodyRecord& self, const BodyRecord* other) {
        return other &&
               other->component.transform().parent() == self.component.transform().parent();
    };
    // Something without a body, such as the ground, never rides along, so touching it wakes the
    // resting body.
    if (a.body && a.body->resting && !ridesWith(*a.body, b.body)) queueWake(*a.body);
    if (b.body && b.body->resting && !ridesWith(*b.body, a.body)) queueWake(*b.body);
}

// ---------------------------------------------------------------------------------------------
// Contacts and triggers

void WorldState::queuePair(PairEntry& entry) {
    // Keeps changedPairs free of repeats, which deliverCallbacks needs: it erases an ended pair,
    // and a second pointer to it would dangle.
    if (entry.queued) return;
    entry.queued = true;
    changedPairs.push_back(&entry);
}

void WorldState::manifoldStarted(btPersistentManifold& manifold) {
    if (manifold.getNumContacts() == 0) return;
    const btManifoldPoint& point = manifold.getContactPoint(0);
    const btCollisionObject* body0 = manifold.getBody0();
    const btCollisionObject* body1 = manifold.getBody1();
    ColliderRecord* c0 = colliderOf(*body0, point.m_index0);
    ColliderRecord* c1 = colliderOf(*body1, point.m_index1);
    // The same manifold starting again between the same colliders right after its end is one
    // contact being refreshed. The held-back end is dropped, so neither an end nor a second
    // beginning is seen.
    if (pendingEnd.manifold == &manifold && pendingEnd.body0 == body0 &&
        pendingEnd.body1 == body1 && c0 == colliderOf(*body0, pendingEnd.part0) &&
        c1 == colliderOf(*body1, pendingEnd.part1)) {
        pendingEnd.manifold = nullptr;
        return;
    }
    // A real end has to be entered before this start, because Bullet may be using the same
    // manifold address again for another pair.
    flushPendingEnd();
    if (!c0 || !c1) return;
    // Ordering by id gives a pair one key whichever way round Bullet names it: ids 7 and 4 make
    // the key {4, 7}, with `zeroFirst` false. The flag is stored with the manifold to turn its
    // normals later.
    const bool zeroFirst = c0->pairId < c1->pairId;
    const PairKey key =
        zeroFirst ? PairKey{c0->pairId, c1->pairId} : PairKey{c1->pairId, c0->pairId};
    PairEntry& entry = pairs[key];
    entry.key = key;
    entry.a = zeroFirst ? c0 : c1;
    entry.b = zeroFirst ? c1 : c0;
    entry.manifolds.emplace_back(&manifold, zeroFirst);
    manifoldPairs[&manifold] = &entry;
    queuePair(entry);
    if (stepping) contactChanged(*c0, *c1);
}

void WorldState::manifoldEnded(btPersistentManifold& manifold) {
    // Only one end is held back at a time, so the one before it is settled now.
    flushPendingEnd();
    // Emptied all at once, the points are still readable here; emptied point by point, not.
    const bool readable = manifold.getNumContacts() > 0;
    // The values are copied because the manifold may be freed before the next event. With -1 a
    // part of a compound cannot be identified, so the end stands.
    pendingEnd = {&manifold, manifold.getBody0(), manifold.getBody1(),
                  readable ? manifold.getContactPoint(0).m_index0 : -1,
                  readable ? manifold.getContactPoint(0).m_index1 : -1};
}

// The manifold may be gone by now: only its address is used.
void WorldState::flushPendingEnd() {
    const btPersistentManifold* manifold = pendingEnd.manifold;
    if (!manifold) return;
    pendingEnd.manifold = nullptr;
    auto found = manifoldPairs.find(manifold);
    // Manifolds that started without a known collider on both sides were not recorded, so there is
    // nothing to undo.
    if (found == manifoldPairs.end()) return;
    PairEntry& entry = *found->second;
    manifoldPairs.erase(found);
    auto& list = entry.manifolds;
    list.erase(
        std::find_if(list.begin(), list.end(), [&](auto& m) { return m.first == manifold; }));
    // Queued even when other manifolds still join the pair; deliverCallbacks checks whether any
    // are left.
    queuePair(entry);
    if (stepping) contactChanged(*entry.a, *entry.b);
}

void WorldState::deliverCallbacks() {
    flushPendingEnd();
    events.clear();
    eventPoints.clear();
    for (PairEntry* changed : changedPairs) {
        PairEntry& e = *changed;
        e.queued = false;
        // The last manifold is gone, so the pair is forgotten and a later touch counts as new. A
        // touch that began and ended since the last delivery ends here without a callback.
        if (e.manifolds.empty()) {
            pairs.erase(e.key);
            continue;
        }
        // One beginning is reported for as long as the pair lasts, however many manifolds come and
        // go in between.
        if (e.reported) continue;
        e.reported = true;
        PendingEvent& event = events.emplace_back();
        // Sorting by creation order makes the order of callbacks independent of the order in which
        // Bullet found the contacts.
        event.firstOrder = std::min(e.a->component.creationOrder(), e.b->component.creationOrder());
        event.secondOrder =
            std::max(e.a->component.creationOrder(), e.b->component.creationOrder());
        event.trigger = e.a->isTrigger || e.b->isTrigger;
        event.a = &e.a->component;
        event.b = &e.b->component;
        event.bodyA = e.a->body ? &e.a->body->component : nullptr;
        event.bodyB = e.b->body ? &e.b->body->component : nullptr;
        // An index and not a pointer, because `eventPoints` may move in memory as it grows.
        event.firstPoint = eventPoints.size();
        if (event.trigger) continue;
        for (auto& [manifold, aIsBody0] : e.manifolds)
            for (int i = 0; i < manifold->getNumContacts(); ++i) {
                const btManifoldPoint& p = manifold->getContactPoint(i);
                // Bullet's normal points from body 1 towards body 0, so it is turned round when
                // side a is body 1. Each side then receives normals that point towards itself.
                const Vec3 normal = toVec3(p.m_normalWorldOnB) * (aIsBody0 ? 1.0f : -1.0f);
                eventPoints.push_back({toVec3((p.m_positionWorldOnA + p.m_positionWorldOnB) * 0.5f),
                                       normal, p.getDistance()});
            }
        event.pointCount = eventPoints.size() - event.firstPoint;
        // The points for side b follow those for side a: three contacts take six entries, a's from
        // firstPoint and b's from firstPoint + 3.
        for (size_t i = 0; i < event.pointCount; ++i) {
            ContactPoint seenByB = eventPoints[event.firstPoint + i];
            seenByB.normal = -seenByB.normal;
            eventPoints.push_back(seenByB);
        }
    }
    // Emptied before any callback runs, so changes that handlers cause gather for the next
    // delivery.
    changedPairs.clear();
    std::sort(events.begin(), events.end(), [](const PendingEvent& x, const PendingEvent& y) {
        return std::tie(x.firstOrder, x.secondOrder) < std::tie(y.firstOrder, y.secondOrder);
    });
    // Callbacks may hide, destroy or re-parent anything; each side is looked up again.
    const std::span<const ContactPoint> points(eventPoints);
    for (const PendingEvent& event : events) {
        Collider* a = event.a.get();
        Collider* b = event.b.get();
        if (!a || !b) continue;
        deliverTo(*a, event.bodyA.get(), *b, event.bodyB.get(), event.trigger,
                  points.subspan(event.firstPoint, event.pointCount));
        // The first delivery may have destroyed either collider, so both are checked again.
        if (!event.a.get() || !event.b.get()) continue;
        deliverTo(*b, event.bodyB.get(), *a, event.bodyA.get(), event.trigger,
                  points.subspan(event.firstPoint + event.pointCount, event.pointCount));
    }
}

void WorldState::deliverTo(Collider& self, Rigidbody* selfBody, Collider& other,
                           Rigidbody* otherBody, bool trigger,
                           std::span<const ContactPoint> points) {
    // The components are listed as references first, because a handler may add or destroy
    // components while the list is being worked through.
    recipients.clear();
    for (auto& c : self.gameObject().components())
        recipients.emplace_back(c.get());
    // A collider on a child object also reports to the body's object; when both are the same
    // object, its components are already listed.
    if (selfBody && &selfBody->gameObject() != &self.gameObject())
        for (auto& c : selfBody->gameObject().components())
            recipients.emplace_back(c.get());
    Contact contact;
    contact.thisCollider = &self;
    contact.otherCollider = &other;
    contact.otherBody = otherBody;
    contact.otherObject = otherBody ? &otherBody->gameObject() : &other.gameObject();
    contact.points = points;
    for (const Ref<Component>& ref : recipients) {
        Component* recipient = ref.get();
        // Checked just before each call, since an earlier handler may have disabled or destroyed
        // this one.
        if (!recipient || !recipient->isActiveAndEnabled()) continue;
        if (trigger)
            recipient->onTriggerEnter(other);
        else
            recipient->onContactBegin(contact);
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

bool WorldState::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                         uint32_t mask, RaycastHit& hit, bool includeTriggers) {
    const float length = glm::length(direction);
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(length > 0.0f) || !(maxDistance > 0.0f)) return false;
    // The cap also makes an infinite distance usable, as the end point must be finite.
    const float reach = std::min(maxDistance, PhysicsWorld::kRayReach);
    const btVector3 from = toBt(origin);
    const btVector3 to = toBt(origin + direction / length * reach);
    // The ignore layer is taken out even when the caller's mask contains it.
    RayCallback callback(from, to, mask & ~(1u << PhysicsWorld::kIgnoreRaycastLayer),
                         includeTriggers);
    world.rayTest(from, to, callback);
    if (!callback.collider) return false;
    hit.point = toVec3(callback.m_hitPointWorld);
    hit.normal = glm::normalize(toVec3(callback.m_hitNormalWorld));
    // The fraction runs along the shortened ray: 0.25 of a reach of 40 is 10 units, whatever the
    // length of `direction`.
    hit.distance = callback.m_closestHitFraction * reach;
    hit.collider = &callback.collider->component;
    return true;
}

std::vector<Collider*> WorldState::overlapSphere(const Vec3& centre, float radius, uint32_t mask,
                                                 bool includeTriggers) {
    if (!(radius > 0.0f)) return {};
    btSphereShape sphere(radius);
    // The probe is not added to the world; contactTest only needs its shape and pose, so it can
    // live on the stack.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centre)));
    OverlapCallback callback(probe, mask, includeTriggers);
    world.contactTest(&probe, callback);

    std::vector<std::pair<float, Collider*>> found;
    for (ColliderRecord* c : callback.found) {
        Collider* collider = &c->component;
        // Keeps each collider once, although the callback adds it for every contact point.
        if (std::none_of(found.begin(), found.end(), [&](auto& f) { return f.second == collider; }))
            found.emplace_back(glm::length(collider->worldCenter() - centre), collider);
    }
    std::sort(found.begin(), found.end(), [](auto& x, auto& y) {
        // Nearest first, measured to the collider's centre and not its surface. Equal distances
        // fall back to creation order, so the result does not depend on Bullet's order.
        return std::make_pair(x.first, x.second->creationOrder()) <
               std::make_pair(y.first, y.second->creationOrder());
    });
    std::vector<Collider*> result;
    result.reserve(found.size());
    for (auto& f : found)
        result.push_back(f.second);
    return result;
}

}  // namespace physics_detail

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(PhysicsSettings settings)
    : state_(std::make_unique<physics_detail::WorldState>(settings)) {}

void PhysicsWorld::onRegistered() {
    // Components enabled before the world was registered join it now.
    World& objects = engine().world();
    // Adding only queues the records; the Bullet objects are built at the start of the first step.
    for (Rigidbody* body : objects.findAll<Rigidbody>())
        if (body->isActiveAndEnabled()) state_->addBody(*body);
    for (Collider* collider : objects.findAll<Collider>())
        if (collider->isActiveAndEnabled()) state_->addCollider(*collider);
    for (Joint* joint : objects.findAll<Joint>())
        if (joint->isActiveAndEnabled()) state_->addJoint(*joint);
}

// Defined here because destroying the unique_ptr needs the complete WorldState type.
PhysicsWorld::~PhysicsWorld() = default;

std::unique_ptr<PhysicsWorld> PhysicsWorld::fromContent(const std::filesystem::path& contentDir,
                                                        std::string& error) {
    PhysicsSettings settings;
    // A missing file is no failure, as load then gives the default settings; null means that the
    // file exists but could not be read.
    if (!PhysicsSettings::load(contentDir / PhysicsSettings::kContentFile, settings, error))
        return nullptr;
    return std::make_unique<PhysicsWorld>(settings);
}

const PhysicsSettings& PhysicsWorld::settings() const {
    return state_->settings;
}

void PhysicsWorld::fixedStep(float dt) {
    state_->step(dt);
}

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           uint32_t layerMask, RaycastHit& hit, bool includeTriggers) {
    return state_->raycast(origin, direction, maxDistance, layerMask, hit, includeTriggers);
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius,
                                                   uint32_t layerMask, bool includeTriggers) {
    return state_->overlapSphere(centre, radius, layerMask, includeTriggers);
}

bool Physics::raycast(const Engine& engine, const Vec3& origin, const Vec3& direction,
                      float maxDistance, uint32_t layerMask, RaycastHit& hit,
                      bool includeTriggers) {
    // Without a physics world the ray hits nothing and `hit` is left untouched.
    PhysicsWorld* world = engine.system<PhysicsWorld>();
    return world && world->raycast(origin, direction, maxDistance, layerMask, hit, includeTriggers);
}

std::vector<Collider*> Physics::overlapSphere(const Engine& engine, const Vec3& centre,
                                              float radius, uint32_t layerMask,
                                              bool includeTriggers) {
    PhysicsWorld* world = engine.system<PhysicsWorld>();
    return world ? world->overlapSphere(centre, radius, layerMask, includeTriggers)
                 : std::vector<Collider*>{};
}

}  // namespace engine
