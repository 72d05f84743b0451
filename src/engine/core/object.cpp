/*
 * Gives objects their identity, hierarchy, world pose and life cycle. A registry maps ids to live
 * objects, so a stale id resolves to null instead of a dangling pointer. Parent links feed two
 * things that flow downwards: lazily cached world poses and the active state, whose changes fire
 * the components' create, enable and disable callbacks. The World owns the objects, runs the
 * update passes over one list of created components, and queues destroy requests by id until
 * processDestroys() carries them out. Callbacks may change the tree at almost any point, which is
 * why bookkeeping is done before they run and state is checked again afterwards.
 */
#include "engine/core/object.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Identity registry

namespace {
// One slot of the registry. The generation goes up each time the slot is vacated, which tells a
// later tenant from an earlier one.
struct RegistryEntry {
    Object* object = nullptr;
    uint32_t generation = 1;
};

struct Registry {
    std::vector<RegistryEntry> entries{RegistryEntry{}};  // slot 0 stays null
    std::vector<uint32_t> freeSlots;

    // Reuses the slot freed last before growing the table. Slot 3 first goes out as {3, 1};
    // remove() raises its generation to 2, so the next object there gets {3, 2} and the old id no
    // longer matches.
    ObjectId add(Object* object) {
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = static_cast<uint32_t>(entries.size());
            entries.push_back({});
        }
        entries[slot].object = object;
        return {slot, entries[slot].generation};
    }
    void remove(ObjectId id) {
        RegistryEntry& e = entries[id.slot];
        e.object = nullptr;
        ++e.generation;
        freeSlots.push_back(id.slot);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Object::Object() : id_(registry().add(this)) {}
// A copy is an object of its own, so it registers under a new id and takes nothing from its
// source.
Object::Object(const Object&) : id_(registry().add(this)) {}
Object::~Object() {
    registry().remove(id_);
}

Object* Object::resolve(ObjectId id) {
    auto& entries = registry().entries;
    // Slot 0 is the null id. A freed slot fails the generation test below, because remove() has
    // already moved it on.
    if (id.slot == 0 || id.slot >= entries.size()) return nullptr;
    const RegistryEntry& e = entries[id.slot];
    return e.generation == id.generation ? e.object : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Transform

namespace {
// One counter serves all transforms, so a newer change has a higher stamp wherever in the tree it
// happens. With a counter per transform, a move of a rarely changed parent could hide behind a
// child's higher count.
uint64_t lastPoseStamp = 1;
}

// The stamp is set on this transform alone, since poseVersion() looks up the chain for it; the
// stale flag is what has to be pushed down to the descendants.
void Transform::markDirty() {
    poseStamp_ = ++lastPoseStamp;
    invalidateCache();
}

void Transform::invalidateCache() {
    if (dirty_) return;  // descendants of a dirty node are dirty already
    dirty_ = true;
    for (Transform* child : children_)
        child->invalidateCache();
}

// The newest stamp among this transform and its ancestors, so it rises when one of them moves. A
// child stamped 9 under a parent that is then moved and stamped 10 reports 10.
uint64_t Transform::poseVersion() const {
    uint64_t version = poseStamp_;
    for (const Transform* p = parent_; p; p = p->parent_)
        version = std::max(version, p->poseStamp_);
    return version;
}

void Transform::updateCache() const {
    if (!dirty_) return;
    // Applied to a point from right to left: scale, then rotation, then translation.
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    if (parent_) {
        // The parent is brought up to date before this flag is cleared. A clean node therefore has
        // clean ancestors, the rule that lets invalidateCache() stop at the first dirty node.
        parent_->updateCache();
        localToWorld_ = parent_->localToWorld_ * local;
        // Composed from the quaternions rather than read back from the matrix, where scale is
        // mixed in.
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

// Multiplies the scales up the chain axis by axis and ignores the rotations between them: (2, 1,
// 1) above (1, 3, 1) gives (2, 3, 1).
Vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const Vec3& p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

// The local rotation is what remains once the parent's is undone, so that parent rotation times
// local rotation gives r again.
void Transform::setRotation(const Quat& r) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

// Writes both fields before a single markDirty(), so the subtree is invalidated once and the pose
// takes one stamp.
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
    // A target at this very position gives no direction to normalize, so the rotation stays as it
    // is.
    if (glm::length(direction) < 1e-6f) return;
    const Vec3 dir = glm::normalize(direction);
    Vec3 up = worldUp;
    // A direction within about 0.8 degrees of the up axis, either way along it, leaves no usable
    // sideways axis. Looking straight down with kUp therefore takes kForward as up.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = kForward;
    setRotation(glm::quatLookAtLH(dir, up));
}

// Moves this transform to the end of newParent's children, or of the world's roots when newParent
// is null. Nothing happens if that is the parent already, or if newParent is this transform or
// lies below it.
void Transform::setParent(Transform* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    Vec3 worldPos{}, worldScale{};
    Quat worldRot{};
    // The world pose has to be read before the links change; afterwards it would be worked out
    // through the new parent.
    if (keepWorldPose) {
        worldPos = position();
        worldRot = rotation();
        worldScale = lossyScale();
    }
    World& world = owner_->world();
    // A transform is listed either among its parent's children or among the world's roots, so it
    // leaves one list before it joins the other.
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
        // Divides the new parent's scale out: world scale 6 under parent scale 2 becomes local 3.
        // An axis on which the parent's scale is 0 cannot be divided and takes the world value.
        // The direct write to localScale_ relies on setPositionAndRotation() to mark the cache
        // stale.
        const Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3(1.0f);
        localScale_ = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                           parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                           parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
        setPositionAndRotation(worldPos, worldRot);
    }
    ++world.structureVersion_;
    // Comes last because it can run enable and disable callbacks, which should find the links and
    // the pose finished.
    owner_->refreshActiveInHierarchy();
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// The index counts positions after this transform has been taken out. With children A, B, C,
// moving A to 1 gives B, A, C, and an index beyond the end puts it last. Roots are left alone.
void Transform::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
    ++owner_->world().structureVersion_;
}

// Follows names separated by slashes down from this transform. An empty path gives the transform
// itself, and inactive children are found too. At each level the first child of that name is taken
// without going back: if two children are called "a" and just the second has a "b", then "a/b"
// gives null.
Transform* Transform::find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        // Without a slash the length is npos, which takes the rest of the path.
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

// A transform counts as a child of itself, since the walk starts here and not at the parent.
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

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject(World& world, std::string name, bool isTemplate)
    : world_(&world), name_(std::move(name)), isTemplate_(isTemplate), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::setLayer(int layer) {
    layer_ = std::clamp(layer, 0, 31);
}

// The owner is set and the component stored before the world hears of it, because on an active
// object that call runs onCreate and onEnable at once.
Component* GameObject::attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->owner_ = this;
    components_.push_back(std::move(component));
    world_->onComponentAttached(*raw);
    return raw;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActiveInHierarchy();
}

// Recomputes the active state from this object's own flags and the parent's cached result, so a
// parent must be refreshed before its children; the recursion at the end does that. It stops where
// the result is unchanged, as nothing below can differ then.
void GameObject::refreshActiveInHierarchy() {
    const Transform* parent = transform_.parent();
    const bool shouldBeActive = !isTemplate_ && activeSelf_ && !isDestroying() &&
                                (!parent || parent->gameObject().activeInHierarchy_);
    if (shouldBeActive == activeInHierarchy_) return;
    // Stored before the callbacks run, so that they, and nested calls of this method, see the new
    // state.
    activeInHierarchy_ = shouldBeActive;
    ++world_->structureVersion_;
    // Index loops: callbacks may add components or children. A callback that flips this object
    // back (hiding it from onEnable) has brought the rest to the new state already.
    auto unchanged = [&] { return activeInHierarchy_ == shouldBeActive; };
    for (size_t i = 0; i < components_.size() && unchanged(); ++i) {
        Component& c = *components_[i];
        if (shouldBeActive)
            world_->activateComponent(c);
        else
            world_->deactivateComponent(c);
    }
    for (size_t i = 0; i < transform_.children_.size() && unchanged(); ++i)
        transform_.children_[i]->owner_->refreshActiveInHierarchy();
}

// ---------------------------------------------------------------------------------------------
// Component

Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() {
    // The component is going away, so routines started on it must not resume.
    for (auto& routine : routines_)
        routine->cancel();
}

// The flag is stored in any case, but callbacks run just for a created component on an active
// object; otherwise activateComponent() reads the flag later. Testing enabledCalled_ keeps
// onEnable and onDisable paired. If onCreate enables its own component, onEnable runs here and
// activateComponent() does not repeat it.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!owner_ || !owner_->activeInHierarchy() || !created_) return;
    if (enabled && !enabledCalled_) {
        owner_->world().markEnabled(*this);
        onEnable();
    } else if (!enabled && enabledCalled_) {
        owner_->world().markDisabled(*this);
        onDisable();
    }
}

void Component::registerOperation(std::string name, std::function<void()> operation) {
    operations_.emplace_back(std::move(name), std::move(operation));
}

// Runs the first operation registered under the name, so a later duplicate is not reached. Returns
// false when there is none.
bool Component::invokeOperation(std::string_view name) {
    for (auto& [opName, op] : operations_)
        if (opName == name) {
            op();
            return true;
        }
    return false;
}

void Component::stopAllRoutines() {
    for (auto& routine : routines_)
        routine->cancel();
    routines_.clear();
}

RoutineHandle Component::startRoutine(Routine routine) {
    return Engine::current().routines().start(*this, std::move(routine));
}

// Gives the copy made of an original, or null if that object was not part of the copied tree.
// Sorting waits for the first lookup: the copying code adds its entries first and looks up
// afterwards, so the binary searches share one sort.
Object* RemapTable::find(ObjectId original) const {
    auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end(), byKey);
        sorted_ = true;
    }
    const Entry wanted{key(original), nullptr};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), wanted, byKey);
    // lower_bound stops at the first key not below the wanted one, which may be a different key,
    // so equality is tested too.
    return it != entries_.end() && it->key == wanted.key ? it->copy : nullptr;
}

// ---------------------------------------------------------------------------------------------
// World

World::World() = default;

World::~World() {
    // Tear down without callbacks into game code: the engine is going away.
    index_.clear();
    // These lists hold plain pointers to what objects_ owns, so they are emptied first.
    live_.clear();
    roots_.clear();
    objects_.clear();
}

// Allocates the object and links it under its parent or among the roots, without running
// callbacks. Bringing it to life is left to the caller through refreshActiveInHierarchy(), which
// leaves time to fill it in.
GameObject* World::makeObject(std::string name, Transform* parent, bool asTemplate) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name), asTemplate));
    GameObject* object = owned.get();
    objects_.emplace(object, std::move(owned));
    ++structureVersion_;
    if (parent) {
        object->transform_.parent_ = parent;
        parent->children_.push_back(&object->transform_);
    } else {
        roots_.push_back(object);
    }
    return object;
}

// A child made under a template becomes a template too, and so stays inactive with the rest of it.
GameObject* World::createObject(std::string name, Transform* parent) {
    GameObject* object =
        makeObject(std::move(name), parent, parent && parent->gameObject().isTemplate());
    object->refreshActiveInHierarchy();
    return object;
}

GameObject* World::createTemplateObject(std::string name, Transform* parent) {
    return makeObject(std::move(name), parent, true);
}

// Adding a root twice or removing one that is not listed changes nothing, so callers need not
// check.
void World::setRoot(GameObject& object, bool isRoot) {
    auto it = std::find(roots_.begin(), roots_.end(), &object);
    if (isRoot && it == roots_.end()) roots_.push_back(&object);
    if (!isRoot && it != roots_.end()) roots_.erase(it);
}

// Copies the object, its components and then its children in order, noting each original and its
// copy in the table. The copies are ordinary objects even when the original is a template, which
// is how a template turns into live objects.
GameObject* World::copyTree(const GameObject& original, Transform* parent, RemapTable& table,
                            std::vector<GameObject*>& made) {
    GameObject* copy = makeObject(original.name_, parent, false);
    made.push_back(copy);
    table.add(original, *copy);
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->survivesSceneChange_ = original.survivesSceneChange_;
    copy->transform_.localPosition_ = original.transform_.localPosition_;
    copy->transform_.localRotation_ = original.transform_.localRotation_;
    copy->transform_.localScale_ = original.transform_.localScale_;
    for (auto& component : original.components_) {
        Component* c = copy->attach(component->clone());
        table.add(*component, *c);
    }
    for (Transform* child : original.transform_.children_)
        copyTree(child->gameObject(), &copy->transform_, table, made);
    return copy;
}

// The copy is built inactive and its references remapped before anything of it comes alive,
// so onCreate of every copied component sees the finished tree.
GameObject* World::copyInactive(const GameObject& original, Transform* parent) {
    RemapTable table;
    std::vector<GameObject*> made;
    GameObject* copy = copyTree(original, parent, table, made);
    // Remapping waits for the whole tree, since a component may refer to an object that is copied
    // after it.
    for (GameObject* object : made)
        for (auto& component : object->components_)
            component->remapReferences(table);
    return copy;
}

// The copies share one table, so a reference from one child's tree into another's leads to the
// copy. Activation waits until the last tree is remapped, because the first onCreate may already
// reach into the others.
std::vector<GameObject*> World::instantiateChildrenAsRoots(const GameObject& parent) {
    RemapTable table;
    std::vector<GameObject*> made;
    std::vector<GameObject*> copies;
    for (Transform* child : parent.transform_.children_)
        copies.push_back(copyTree(child->gameObject(), nullptr, table, made));
    for (GameObject* object : made)
        for (auto& component : object->components_)
            component->remapReferences(table);
    for (GameObject* copy : copies)
        copy->refreshActiveInHierarchy();
    return copies;
}

GameObject* World::instantiate(const GameObject& original, Transform* parent) {
    GameObject* copy = copyInactive(original, parent);
    copy->refreshActiveInHierarchy();
    return copy;
}

GameObject* World::instantiate(const GameObject& original, const Vec3& position,
                               const Quat& rotation, Transform* parent) {
    GameObject* copy = copyInactive(original, parent);
    // The world pose is set before activation, so onCreate and onEnable see the final place.
    copy->transform_.setPositionAndRotation(position, rotation);
    copy->refreshActiveInHierarchy();
    return copy;
}

// On an inactive object nothing runs yet; the component gets its onCreate when the object first
// becomes active.
void World::onComponentAttached(Component& component) {
    if (component.owner_->activeInHierarchy()) activateComponent(component);
}

// Runs onCreate once in a component's life, even if it is disabled, and gives it the next place in
// live_, which sets its turn in the update passes.
void World::activateComponent(Component& c) {
    if (!c.created_) {
        c.created_ = true;
        c.liveIndex_ = live_.size();
        live_.push_back(&c);
        c.onCreate();
    }
    // Tested after onCreate, which may have disabled the component, deactivated its owner or
    // already caused onEnable.
    if (c.enabled_ && !c.enabledCalled_ && c.owner_->activeInHierarchy()) {
        markEnabled(c);
        c.onEnable();
    }
}

void World::deactivateComponent(Component& c) {
    if (c.enabledCalled_) {
        markDisabled(c);
        c.onDisable();
    }
    // Done for disabled components as well, since their routines end with the object's active
    // state and not with their own flag.
    c.stopAllRoutines();
}

// Flag, index entry and structure version change together. Callers do this before onEnable, so the
// callback already finds the component listed.
void World::markEnabled(Component& c) {
    c.enabledCalled_ = true;
    index_.add(c, c.listing_);
    ++structureVersion_;
}

void World::markDisabled(Component& c) {
    c.enabledCalled_ = false;
    index_.remove(c.listing_);
    ++structureVersion_;
}

// Queues the object by id, so a request whose target has gone by then is passed over. A delay of 2
// s at game time 10 falls due at 12. Without a delay the due time is minus infinity, due at the
// next processDestroys() whatever the clock says, and the object is marked as being destroyed at
// once.
void World::destroy(GameObject& object, float delaySeconds) {
    if (object.isTemplate()) {
        Log::error(fmt::format("cannot destroy template object '{}'", object.name()));
        return;
    }
    const double due = delaySeconds > 0.0f ? Engine::current().time().time + delaySeconds
                                           : -std::numeric_limits<double>::infinity();
    if (delaySeconds <= 0.0f) object.destroying_ = true;
    pendingDestroys_.push_back({object.objectId(), due});
}

// Follows the same timing as for objects but takes just the component; its owner stays.
void World::destroy(Component& component, float delaySeconds) {
    const double due = delaySeconds > 0.0f ? Engine::current().time().time + delaySeconds
                                           : -std::numeric_limits<double>::infinity();
    if (delaySeconds <= 0.0f) component.destroying_ = true;
    pendingDestroys_.push_back({component.objectId(), due});
}

void World::processDestroys(double gameTime) {
    // Destroy callbacks may request more destroys; keep going until none is due.
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<PendingDestroy> due;
        // Requests later than gameTime stay at the front and those due, including exactly now,
        // move to the back, both in the order they were made. The due ones go to a list of their
        // own because callbacks add to pendingDestroys_ during the loop. Requests still coming
        // after 16 passes wait for the next call.
        auto split =
            std::stable_partition(pendingDestroys_.begin(), pendingDestroys_.end(),
                                  [&](const PendingDestroy& p) { return p.dueTime > gameTime; });
        due.assign(split, pendingDestroys_.end());
        pendingDestroys_.erase(split, pendingDestroys_.end());
        if (due.empty()) break;
        for (const PendingDestroy& p : due) {
            Object* target = Object::resolve(p.target);
            // Gone already, for instance with its parent or through an earlier request for the
            // same object.
            if (!target) continue;
            if (auto* object = dynamic_cast<GameObject*>(target))
                destroyNow(*object);
            else if (auto* component = dynamic_cast<Component*>(target))
                destroyComponentNow(*component);
        }
    }
    index_.compact();
    // Closes the gaps once more than a quarter of the slots are empty: of 100 slots, 25 holes stay
    // and 26 are removed. The order is kept, so components still update in the order they were
    // created.
    if (liveHoles_ * 4 > live_.size()) {
        size_t kept = 0;
        for (Component* c : live_)
            if (c) {
                c->liveIndex_ = kept;
                live_[kept++] = c;
            }
        live_.resize(kept);
        liveHoles_ = 0;
    }
}

// Empties the slot instead of erasing it, so that the other components' liveIndex_ values stay
// right. A component never created has no slot, and a second call does nothing.
void World::forgetLive(Component& c) {
    if (!c.created_ || !live_[c.liveIndex_]) return;
    live_[c.liveIndex_] = nullptr;
    ++liveHoles_;
}

void World::collectSubtree(GameObject& object, std::vector<GameObject*>& out) {
    out.push_back(&object);
    for (Transform* child : object.transform_.children_)
        collectSubtree(child->gameObject(), out);
}

// Runs onDisable if onEnable stands, then onDestroy if onCreate ran. Routines are stopped after
// the callbacks, which catches those that the callbacks started.
void World::destroyComponentNow(Component& c) {
    if (c.enabledCalled_) {
        markDisabled(c);
        c.onDisable();
    }
    if (c.created_) c.onDestroy();
    c.stopAllRoutines();
    forgetLive(c);
    GameObject& owner = *c.owner_;
    // Searched for after the callbacks, since they may have shifted its position. Erasing the
    // entry frees the component, so c must not be used beyond this point.
    auto it = std::find_if(owner.components_.begin(), owner.components_.end(),
                           [&](auto& p) { return p.get() == &c; });
    if (it != owner.components_.end()) owner.components_.erase(it);
}

void World::destroyNow(GameObject& object) {
    object.destroying_ = true;
    object.refreshActiveInHierarchy();  // disables the whole subtree, ends its routines
    std::vector<GameObject*> doomed;
    collectSubtree(object, doomed);
    for (GameObject* o : doomed)
        o->destroying_ = true;
    // Destroy callbacks may move objects out of the dying tree or put live ones into it. Every
    // object told it is destroyed goes, and so does everything below one when the callbacks
    // are over.
    for (size_t notified = 0; notified < doomed.size();) {
        // Components are walked by index and the count read anew each time, because onDestroy may
        // attach more.
        for (; notified < doomed.size(); ++notified) {
            GameObject& o = *doomed[notified];
            for (size_t i = 0; i < o.components_.size(); ++i) {
                Component& c = *o.components_[i];
                c.destroying_ = true;
                if (c.created_) c.onDestroy();
            }
        }
        // The list grows while it is walked, so newcomers have their own children checked too. If
        // a callback puts a live object under a doomed one, it is added here and the outer loop
        // notifies its components; a sweep that adds nothing ends the loop.
        for (size_t i = 0; i < doomed.size(); ++i)
            for (Transform* child : doomed[i]->transform_.children_)
                if (!child->owner_->destroying_) {
                    child->owner_->destroying_ = true;
                    doomed.push_back(child->owner_);
                }
    }

    // A sorted copy makes the membership test a binary search, while doomed keeps the order in
    // which the objects were collected.
    std::vector<GameObject*> sorted = doomed;
    std::sort(sorted.begin(), sorted.end());
    auto isDoomed = [&](GameObject* o) {
        return std::binary_search(sorted.begin(), sorted.end(), o);
    };
    for (GameObject* o : doomed) {
        if (Transform* parent = o->transform_.parent_) {
            // Just the links from surviving parents are cut, as inside the doomed set both ends
            // go. A doomed object that a callback moved under a live parent is unhooked here.
            if (!isDoomed(parent->owner_)) {
                auto& siblings = parent->children_;
                siblings.erase(std::find(siblings.begin(), siblings.end(), &o->transform_));
            }
        } else {
            setRoot(*o, false);
        }
        for (auto& c : o->components_)
            forgetLive(*c);
    }
    // Freed in a loop of its own, because the one above still reads the parents of other doomed
    // objects.
    for (GameObject* o : doomed)
        objects_.erase(o);
    ++structureVersion_;
}

void World::destroySceneObjects() {
    // Collected first, as destroyNow() edits roots_. Each root is looked up again before its turn,
    // since a callback may have led to its destruction along with an earlier one.
    std::vector<GameObject*> doomed;
    for (GameObject* root : roots_)
        if (!root->isTemplate() && !root->survivesSceneChange()) doomed.push_back(root);
    for (GameObject* root : doomed)
        if (objects_.count(root)) destroyNow(*root);
}

// Finds the first active object of that name in a depth-first walk. Roots and children are pushed
// in reverse so that the first comes off the stack first. An inactive object is skipped with its
// whole subtree, and template roots are left out.
GameObject* World::findObject(std::string_view name) const {
    std::vector<GameObject*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        if (!(*it)->isTemplate()) stack.push_back(*it);
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        if (o->name() == name) return o;
        const auto& children = o->transform_.children_;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
    return nullptr;
}

// A component is active and enabled exactly while its onEnable stands without an onDisable;
// the passes read that flag rather than the owner's, which spares a visit to the owner.
bool World::readyToRun(Component& c) {
    if (c.isDestroying() || !c.enabledCalled_) return false;
    if (c.started_) return true;
    // Set before the call so that onStart runs once, in whichever pass reaches the component
    // first. The flag returned is read afterwards because onStart may disable its own component,
    // which then misses this pass.
    c.started_ = true;
    c.onStart();
    return c.enabledCalled_;
}

// Components created during a pass wait for the next one, so each pass runs over the count it
// started with.
void World::runFixedUpdate() {
    const size_t count = live_.size();
    // Walked by index since callbacks can grow live_ and move its storage; slots of components
    // destroyed meanwhile read as null.
    for (size_t i = 0; i < count; ++i)
        if (Component* c = live_[i]; c && readyToRun(*c)) c->fixedUpdate();
}

void World::runUpdate() {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = live_[i]; c && readyToRun(*c)) c->update();
}

void World::runLateUpdate() {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = live_[i];
        // This pass does not call onStart. A component created during this frame's updates has not
        // started yet, so its first lateUpdate waits until a later pass has started it.
        if (!c || c->isDestroying() || !c->started_ || !c->enabledCalled_) continue;
        c->lateUpdate();
    }
}

}  // namespace engine
