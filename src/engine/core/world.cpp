/*
 * Owns the game objects, runs their components' callbacks and destroys them. Objects are built or
 * copied inactive and come alive through refreshActiveInHierarchy, after which activateComponent
 * gives each component a slot in live_, the list the update passes walk. Destruction is queued by
 * destroy and carried out by processDestroys, which nulls slots first and closes the gaps later.
 * Flags on a component record which callbacks it has had, so that onCreate and onStart run once
 * and onEnable and onDisable alternate.
 */
#include "engine/core/world.h"

#include "engine/core/log.h"
#include "engine/core/time.h"

#include <algorithm>
#include <limits>

namespace engine {

World::World(Engine& engine, const Time& clock, RoutineScheduler& routines)
    : engine_(&engine), clock_(&clock), routines_(&routines) {}

World::~World() {
    // Tear down without callbacks into game code: the engine is going away.
    index_.clear();
    // The lists of plain pointers are emptied before objects_, which owns what they point to.
    live_.clear();
    roots_.clear();
    objects_.clear();
}

// Links the new object into the tree but does not activate it; callers decide when
// refreshActiveInHierarchy runs. objects_ holds the owning pointer, so the returned one is valid
// until the object is erased there.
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

// An object created below a template becomes part of that template; any other starts as a live
// object.
GameObject* World::createObject(std::string name, Transform* parent) {
    GameObject* object =
        makeObject(std::move(name), parent, parent && parent->gameObject().isTemplate());
    object->refreshActiveInHierarchy();
    return object;
}

GameObject* World::createTemplateObject(std::string name, Transform* parent) {
    return makeObject(std::move(name), parent, true);
}

// Does nothing if the object is already in the wanted state, so roots_ never gets a duplicate from
// here.
void World::setRoot(GameObject& object, bool isRoot) {
    auto it = std::find(roots_.begin(), roots_.end(), &object);
    if (isRoot && it == roots_.end()) roots_.push_back(&object);
    if (!isRoot && it != roots_.end()) roots_.erase(it);
}

// Copies depth first, each parent before its children, and records every original with its copy in
// `table` for the later remapping. Copies are made as non-templates even when the original is a
// template.
GameObject* World::copyTree(const GameObject& original, Transform* parent, RemapTable& table,
                            std::vector<GameObject*>& made) {
    GameObject* copy = makeObject(original.name_, parent, false);
    made.push_back(copy);
    table.add(original, *copy);
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->survivesSceneChange_ = original.survivesSceneChange_;
    // Written straight to the fields without markDirty: a new transform starts dirty and has no
    // children yet, so there is no stale cache to invalidate.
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
    for (GameObject* object : made)
        for (auto& component : object->components_)
            component->remapReferences(table);
    return copy;
}

// Uses one table for all the children, and three separate loops. A component under the first root
// may refer to an object under the second, so remapping has to wait until every root is copied,
// and activation until every reference is remapped.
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
    // The pose is in world space and is set before activation, so onCreate and onEnable already
    // see the object in its place.
    copy->transform_.setPositionAndRotation(position, rotation);
    copy->refreshActiveInHierarchy();
    return copy;
}

void World::onComponentAttached(Component& component) {
    if (component.owner_->activeInHierarchy()) activateComponent(component);
}

void World::activateComponent(Component& c) {
    if (!c.created_) {
        // Set before onCreate, so a nested activation from inside the callback cannot create the
        // component twice.
        c.created_ = true;
        c.liveIndex_ = live_.size();
        live_.push_back({&c, 0});
        c.onCreate();
    }
    // Checked after onCreate, which may have disabled the component or deactivated its owner.
    if (c.enabled_ && !c.enabledCalled_ && c.owner_->activeInHierarchy()) {
        markEnabled(c);
        c.onEnable();
    }
}

// Clears the flag before calling onDisable, so a nested call does not report it twice. Routines
// are stopped even for a component that was not enabled.
void World::deactivateComponent(Component& c) {
    if (c.enabledCalled_) {
        markDisabled(c);
        c.onDisable();
    }
    c.stopAllRoutines();
}

// The flag, the index entry and the structure version change together here and in markDisabled;
// listing_ is what later removes the entry from index_.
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

void World::destroy(GameObject& object, float delaySeconds) {
    if (object.isTemplate()) {
        Log::error(fmt::format("cannot destroy template object '{}'", object.name()));
        return;
    }
    // A delay counts in game time: 3 seconds asked for at time 12 fall due at 15. Without a delay
    // the due time is minus infinity, so the next processDestroys takes it whatever time it is
    // given.
    const double due = delaySeconds > 0.0f ? clock_->time + delaySeconds
                                           : -std::numeric_limits<double>::infinity();
    if (delaySeconds <= 0.0f) object.destroying_ = true;
    // Queued by id rather than by pointer, because the target may be destroyed by other means
    // before its turn.
    pendingDestroys_.push_back({object.objectId(), due});
}

void World::destroy(Component& component, float delaySeconds) {
    const double due = delaySeconds > 0.0f ? clock_->time + delaySeconds
                                           : -std::numeric_limits<double>::infinity();
    if (delaySeconds <= 0.0f) component.destroying_ = true;
    pendingDestroys_.push_back({component.objectId(), due});
}

void World::processDestroys(double gameTime) {
    // Destroy callbacks may request more destroys; keep going until none is due.
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<PendingDestroy> due;
        // Moves the requests not yet due to the front and the due ones to the back, each group in
        // request order. At game time 12, one due at 15 stays and one at minus infinity is taken.
        auto split =
            std::stable_partition(pendingDestroys_.begin(), pendingDestroys_.end(),
                                  [&](const PendingDestroy& p) { return p.dueTime > gameTime; });
        due.assign(split, pendingDestroys_.end());
        // Removed before any callback runs, so requests made by callbacks land in a list that is
        // not being walked.
        pendingDestroys_.erase(split, pendingDestroys_.end());
        if (due.empty()) break;
        for (const PendingDestroy& p : due) {
            // Resolves to null when an earlier entry already took the target along, such as a
            // child of a destroyed object or a second request for the same one.
            Object* target = Object::resolve(p.target);
            if (!target) continue;
            if (auto* object = dynamic_cast<GameObject*>(target))
                destroyNow(*object);
            else if (auto* component = dynamic_cast<Component*>(target))
                destroyComponentNow(*component);
        }
    }
    index_.compact();
    // Closes the gaps once more than a quarter of the slots are empty: with 100 slots, 25 holes
    // are left alone and 26 trigger it. The order of components is kept, and each liveIndex_ is
    // rewritten to match its new slot.
    if (liveHoles_ * 4 > live_.size()) {
        size_t kept = 0;
        for (const LiveSlot& slot : live_)
            if (slot.component) {
                slot.component->liveIndex_ = kept;
                live_[kept++] = slot;
            }
        live_.resize(kept);
        liveHoles_ = 0;
    }
}

// Nulls the slot instead of erasing it, so the indices of other components and a pass walking
// live_ stay valid. A second call finds the slot empty and does not count the hole twice.
void World::forgetLive(Component& c) {
    if (!c.created_ || !live_[c.liveIndex_].component) return;
    live_[c.liveIndex_] = {nullptr, 0};
    ++liveHoles_;
}

void World::markIdle(const Component& c, IdlePass pass) {
    // Sets only the given pass's bit, so a component idle for one pass still runs in the others.
    // The pointer comparison ignores a component that has already lost its slot.
    if (c.created_ && live_[c.liveIndex_].component == &c) live_[c.liveIndex_].idle |= pass;
}

void World::collectSubtree(GameObject& object, std::vector<GameObject*>& out) {
    out.push_back(&object);
    for (Transform* child : object.transform_.children_)
        collectSubtree(child->gameObject(), out);
}

// onDisable comes before onDestroy, and onDestroy only follows an onCreate. The erase comes last
// because the owner's list holds the component: `c` must not be used after it.
void World::destroyComponentNow(Component& c) {
    if (c.enabledCalled_) {
        markDisabled(c);
        c.onDisable();
    }
    if (c.created_) c.onDestroy();
    c.stopAllRoutines();
    forgetLive(c);
    GameObject& owner = *c.owner_;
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
        for (; notified < doomed.size(); ++notified) {
            GameObject& o = *doomed[notified];
            // Walked by index because a callback may add components and move the list's storage.
            for (size_t i = 0; i < o.components_.size(); ++i) {
                Component& c = *o.components_[i];
                c.destroying_ = true;
                if (c.created_) c.onDestroy();
            }
        }
        // Adds objects that callbacks placed below a doomed one. The list is read while it grows,
        // so their children are found as well, and the outer loop then notifies the newcomers.
        for (size_t i = 0; i < doomed.size(); ++i)
            for (Transform* child : doomed[i]->transform_.children_)
                if (!child->owner_->destroying_) {
                    child->owner_->destroying_ = true;
                    doomed.push_back(child->owner_);
                }
    }

    // A sorted copy allows a quick membership test, while `doomed` keeps its own order.
    std::vector<GameObject*> sorted = doomed;
    std::sort(sorted.begin(), sorted.end());
    auto isDoomed = [&](GameObject* o) {
        return std::binary_search(sorted.begin(), sorted.end(), o);
    };
    for (GameObject* o : doomed) {
        if (Transform* parent = o->transform_.parent_) {
            // Only links from surviving parents need cutting; between two doomed objects both ends
            // disappear. This also covers an object that a callback moved under a live parent.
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
    // Frees objects only after all links and slots are cleared, since the loop above still reads
    // the parents of doomed objects.
    for (GameObject* o : doomed)
        objects_.erase(o);
    ++structureVersion_;
}

void World::destroySceneObjects() {
    // Collected first because destroyNow edits roots_, which must not change while it is walked.
    std::vector<GameObject*> doomed;
    for (GameObject* root : roots_)
        if (!root->isTemplate() && !root->survivesSceneChange()) doomed.push_back(root);
    // A root may already be gone, for example when callbacks of an earlier one moved it into the
    // dying tree.
    for (GameObject* root : doomed)
        if (objects_.count(root)) destroyNow(*root);
}

// Depth-first search in tree order with an explicit stack. Roots and children are pushed in
// reverse, so of A and B, A is popped first. An inactive object is skipped with its whole subtree,
// and so are templates.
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
    // Set before the call so that onStart runs once. The flag is read again afterwards because
    // onStart may disable its own component, which then gets no update in this pass.
    c.started_ = true;
    c.onStart();
    return c.enabledCalled_;
}

// Components created during a pass wait for the next one, so each pass runs over the count it
// started with.
// A component is marked idle for a pass only once it has started, so skipping it never holds
// back its onStart.
void World::runFixedUpdate() {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i)
        if (const LiveSlot slot = live_[i];
            slot.component && !(slot.idle & kIdleFixedUpdate) && readyToRun(*slot.component))
            slot.component->fixedUpdate();
}

void World::runUpdate() {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i)
        if (const LiveSlot slot = live_[i];
            slot.component && !(slot.idle & kIdleUpdate) && readyToRun(*slot.component))
            slot.component->update();
}

void World::runLateUpdate() {
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i) {
        const LiveSlot slot = live_[i];
        Component* c = slot.component;
        // Does not call onStart: a component that has not started through one of the other two
        // passes is left out until it has.
        if (!c || (slot.idle & kIdleLateUpdate) || c->isDestroying() || !c->started_ ||
            !c->enabledCalled_)
            continue;
        c->lateUpdate();
    }
}

}  // namespace engine
