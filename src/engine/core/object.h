#pragma once

#include "engine/core/component_index.h"
#include "engine/core/math.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class GameObject;
class World;
struct RoutineRecord;
class Routine;
class RoutineHandle;

// Generation-checked identity of an engine object. Slot 0 is never used, so a default id is null.
struct ObjectId {
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
};

// Base of everything a weak reference can point at (game objects and components).
class Object {
  public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    ObjectId objectId() const { return id_; }
    // True once Destroy was requested; the object stays readable until the end of the frame.
    bool isDestroying() const { return destroying_; }

    // The live object for `id`, or null when it was destroyed (or never existed).
    static Object* resolve(ObjectId id);

  private:
    friend class World;
    ObjectId id_;
    bool destroying_ = false;
};

// A weak reference that reads as absent once its target is destroyed.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : id_(target ? static_cast<const Object*>(target)->objectId() : ObjectId{}) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return static_cast<T*>(Object::resolve(id_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    void reset() { id_ = {}; }
    bool operator==(const Ref& other) const { return id_ == other.id_; }
    bool operator==(const T* other) const { return get() == other; }

  private:
    ObjectId id_;
};

// Position, rotation and scale of a game object, relative to its parent.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& r);
    void setLocalScale(const Vec3& s);
    void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(eulerToQuat(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return quatToEuler(rotation()); }
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& r);
    void setEulerAngles(const Vec3& degrees) { setRotation(eulerToQuat(degrees)); }
    void setPositionAndRotation(const Vec3& p, const Quat& r);

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    const Mat4& localToWorld() const;
    // Transforms are affine, so the cheaper affine inverse is exact.
    Mat4 worldToLocal() const { return glm::affineInverse(localToWorld()); }
    Vec3 transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1.0f)); }
    Vec3 inverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1.0f)); }
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    void translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }
    // Turns so that forward points at `target`, keeping `worldUp` as close to up as possible.
    void lookAt(const Vec3& target, const Vec3& worldUp = kUp);

    Transform* parent() const { return parent_; }
    // Re-parents; with `keepWorldPose` the world position, rotation and scale stay where they are.
    void setParent(Transform* newParent, bool keepWorldPose = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const { return children_[static_cast<size_t>(index)]; }
    const std::vector<Transform*>& children() const { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    // Descendant by slash-separated names ("Body/Head"), or null.
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform& ancestor) const;
    Transform* root();

    // Changes whenever the world pose changes (own move, an ancestor's move, re-parenting).
    uint64_t poseVersion() const;

  private:
    friend class GameObject;
    friend class World;
    // A change of this transform's local pose or parent: stamps it and invalidates the cached
    // world matrices below it.
    void markDirty();
    void invalidateCache();
    void updateCache() const;

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale_{1.0f};
    // When the local pose or parent last changed, from a counter shared by all transforms, so
    // the latest stamp along the parent chain is a version of the world pose.
    uint64_t poseStamp_ = 1;
    mutable bool dirty_ = true;
    mutable Mat4 localToWorld_{1.0f};
    mutable Quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

// A node of the scene: name, tag, layer, active flag, transform and components.
class GameObject final : public Object {
  public:
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // A root object marked so stays when the scene changes.
    bool survivesSceneChange() const { return survivesSceneChange_; }
    void setSurvivesSceneChange(bool survives) { survivesSceneChange_ = survives; }
    // Template objects are loaded content: never updated, drawn, simulated or found.
    bool isTemplate() const { return isTemplate_; }

    World& world() const { return *world_; }

    template <typename T, typename... Args>
    T* addComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        attach(std::move(component));
        return raw;
    }
    // Takes ownership of a component made elsewhere (e.g. by the content loader).
    Component* attach(std::unique_ptr<Component> component);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <typename T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // First T on this object or its ancestors.
    template <typename T>
    T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (auto* found = t->gameObject().getComponent<T>()) return found;
        return nullptr;
    }
    // First T on this object or its descendants (depth first, in child order).
    template <typename T>
    T* getComponentInChildren(bool includeHidden = false) const {
        if (!includeHidden && !activeInHierarchy_ && !isTemplate_) return nullptr;
        if (auto* found = getComponent<T>()) return found;
        for (Transform* child : transform_.children())
            if (auto* found = child->gameObject().getComponentInChildren<T>(includeHidden))
                return found;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponentsInChildren(bool includeHidden = false) const {
        std::vector<T*> out;
        collectInChildren(out, includeHidden);
        return out;
    }

  private:
    friend class World;
    friend class Component;
    friend class Transform;
    GameObject(World& world, std::string name, bool isTemplate);

    template <typename T>
    void collectInChildren(std::vector<T*>& out, bool includeHidden) const {
        if (!includeHidden && !activeInHierarchy_ && !isTemplate_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* child : transform_.children())
            child->gameObject().collectInChildren(out, includeHidden);
    }
    void refreshActiveInHierarchy();

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool survivesSceneChange_ = false;
    bool isTemplate_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

struct Contact;
class Collider;
class RemapTable;

// Base of every behaviour attached to a game object. Lifecycle, in order:
//   onCreate     once, when created on an active object, else at the object's first activation
//   onEnable     each time it becomes enabled and active in the hierarchy
//   onStart      once, before the first per-frame update, only while enabled
//   fixedUpdate  every physics step (0.02 s of game time)
//   update       every frame; lateUpdate after all updates and routines
//   onDisable    each time it stops being enabled and active
//   onDestroy    once, when destroyed (only if onCreate ran)
// Copying a component (Instantiate) copies its designer state, never its engine bookkeeping.
class Component : public Object {
  public:
    Component() = default;
    Component(const Component& other);
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return owner_->transform(); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

    virtual std::unique_ptr<Component> clone() const = 0;
    virtual std::string_view typeName() const = 0;

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Physics notifications, delivered after each step.
    virtual void onContactBegin(const Contact&) {}
    virtual void onTriggerEnter(Collider&) {}
    // Pointer notifications from the UI on this component's object.
    virtual void onPointerClick() {}
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}

    // Named operations other systems may call by name (animation events, button bindings).
    // Returns false when this component registered no operation of that name.
    bool invokeOperation(std::string_view name);

    // Starts a timed routine owned by this component; it runs at once up to its first wait and
    // ends for good when this component's object is hidden or destroyed.
    RoutineHandle startRoutine(Routine routine);
    // Ends every timed routine this component owns.
    void stopAllRoutines();

    // Points references to objects of a copied tree at their copies (Instantiate). The default
    // remaps every reference field registered for this component type.
    virtual void remapReferences(const RemapTable& table);

  protected:
    void registerOperation(std::string name, std::function<void()> operation);

  private:
    friend class World;
    friend class GameObject;
    friend class RoutineScheduler;

    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
    size_t liveIndex_ = 0;        // slot in World::live_ once created
    ComponentListing listing_;    // in the world's lists while enabled and active
    std::vector<std::pair<std::string, std::function<void()>>> operations_;
    std::vector<std::shared_ptr<RoutineRecord>> routines_;
};

// Declares the copy and type-name plumbing of a component class.
#define ENGINE_COMPONENT(Type)                                    \
  public:                                                         \
    std::unique_ptr<::engine::Component> clone() const override { \
        return std::make_unique<Type>(*this);                     \
    }                                                             \
    std::string_view typeName() const override {                  \
        return kTypeName;                                         \
    }                                                             \
    static constexpr std::string_view kTypeName = #Type;          \
                                                                  \
  private:

// Maps objects of a copied tree to their copies, so references inside it follow the copy.
class RemapTable {
  public:
    void add(const Object& original, Object& copy) {
        entries_.push_back({key(original.objectId()), &copy});
        sorted_ = false;
    }
    // The copy of `original`, or null when it is outside the copied tree.
    Object* find(ObjectId original) const;
    template <typename T>
    void remap(Ref<T>& ref) const {
        if (Object* copy = find(ref.id())) ref = Ref<T>(static_cast<T*>(copy));
    }

  private:
    struct Entry {
        uint64_t key;
        Object* copy;
    };
    static uint64_t key(ObjectId id) { return (uint64_t(id.slot) << 32) | id.generation; }
    // Filled while copying, then searched: sorted once, on the first look-up.
    mutable std::vector<Entry> entries_;
    mutable bool sorted_ = true;
};

// Every object of the running game: the scene's objects, the ones that survive scene changes,
// and the loaded templates.
class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A new, active, empty object (hidden templates when `asTemplate`).
    GameObject* createObject(std::string name, Transform* parent = nullptr);
    GameObject* createTemplateObject(std::string name, Transform* parent = nullptr);

    // Deep copy of `original` and its subtree. References between objects and components inside
    // the subtree point at the copies; references outside stay. No parent unless given; the copy
    // keeps the original's local pose (its world pose when it has no parent).
    GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);
    GameObject* instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    // Copies every child of `parent` as a root object, with one remapping for all of them, so
    // references between the copied trees point at the copies (a scene's roots).
    std::vector<GameObject*> instantiateChildrenAsRoots(const GameObject& parent);

    // Destroy at the end of the frame, or after `delaySeconds` of game time. Children go too.
    void destroy(GameObject& object, float delaySeconds = 0.0f);
    void destroy(Component& component, float delaySeconds = 0.0f);
    // Carry out due destructions (end of frame).
    void processDestroys(double gameTime);
    // Destroy every root that is neither a template nor marked to survive (scene change).
    void destroySceneObjects();
    // Removes a template tree at once (content let go of, or never finished). Templates never
    // came alive, so no callbacks run.
    void destroyTemplate(GameObject& object) { destroyNow(object); }

    // Components of type T on scene objects (active ones only, unless `includeHidden`).
    template <typename T>
    std::vector<T*> findAll(bool includeHidden = false) const {
        std::vector<T*> out;
        for (GameObject* root : roots_)
            if (!root->isTemplate()) root->collectInChildren(out, includeHidden);
        return out;
    }
    template <typename T>
    T* findFirst(bool includeHidden = false) const {
        for (GameObject* root : roots_) {
            if (root->isTemplate()) continue;
            if (auto* found = root->getComponentInChildren<T>(includeHidden)) return found;
        }
        return nullptr;
    }
    // The enabled components of type T (subclasses included) on active scene objects, in the
    // order they came alive and enabled. Kept current by the lifecycle, so walking them costs
    // their number, not the size of the scene.
    template <typename T>
    ComponentIndex::Range<T> components() {
        return index_.all<T>();
    }
    // Changes whenever a component of type T joins or leaves those.
    template <typename T>
    uint64_t componentVersion() {
        return index_.version<T>();
    }
    // Changes whenever objects or components come or go, are switched on or off, or move in the
    // hierarchy (not when their fields change).
    uint64_t structureVersion() const { return structureVersion_; }

    // First active scene object with this name.
    GameObject* findObject(std::string_view name) const;
    // Root objects in creation order (templates included).
    const std::vector<GameObject*>& roots() const { return roots_; }

    // Per-frame dispatch, in the order the engine calls them.
    void runFixedUpdate();
    void runUpdate();
    void runLateUpdate();

    size_t liveObjectCount() const { return objects_.size(); }

  private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    GameObject* makeObject(std::string name, Transform* parent, bool asTemplate);
    GameObject* copyTree(const GameObject& original, Transform* parent, RemapTable& table,
                         std::vector<GameObject*>& made);
    GameObject* copyInactive(const GameObject& original, Transform* parent);
    void onComponentAttached(Component& component);
    void setRoot(GameObject& object, bool isRoot);
    bool readyToRun(Component& component);
    // The component's onEnable stands (or no longer does): it joins (or leaves) the lists.
    void markEnabled(Component& component);
    void markDisabled(Component& component);
    void activateComponent(Component& component);
    void deactivateComponent(Component& component);
    void destroyNow(GameObject& object);
    void destroyComponentNow(Component& component);
    void collectSubtree(GameObject& object, std::vector<GameObject*>& out);
    // Stops updating a component: its slot in live_ becomes a hole.
    void forgetLive(Component& component);

    std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    // Components whose onCreate ran, in creation order. Destroyed ones leave null holes, which
    // are compacted at the end of a frame once there are enough of them to be worth a pass.
    std::vector<Component*> live_;
    size_t liveHoles_ = 0;
    ComponentIndex index_;
    uint64_t structureVersion_ = 1;
    struct PendingDestroy {
        ObjectId target;
        double dueTime;
    };
    std::vector<PendingDestroy> pendingDestroys_;
};

}  // namespace engine
