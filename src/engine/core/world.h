#pragma once

#include "engine/core/component.h"
#include "engine/core/component_index.h"
#include "engine/core/game_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Engine;
class RoutineScheduler;
struct Time;

// Every object of the running game: the scene's objects, the ones that survive scene changes,
// and the loaded templates.
class World {
  public:
    // The engine owning this world, whose clock and routine scheduler its objects run on.
    World(Engine& engine, const Time& clock, RoutineScheduler& routines);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Engine& engine() const { return *engine_; }
    const Time& time() const { return *clock_; }
    RoutineScheduler& routines() const { return *routines_; }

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
    // The per-frame passes a component's class leaves to the engine's empty defaults.
    enum IdlePass : uint8_t { kIdleFixedUpdate = 1, kIdleUpdate = 2, kIdleLateUpdate = 4 };
    // Called by those defaults: the pass skips the component from then on.
    void markIdle(const Component& component, IdlePass pass);

    Engine* engine_;
    const Time* clock_;
    RoutineScheduler* routines_;
    std::unordered_map<GameObject*, std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    // Components whose onCreate ran, in creation order. Destroyed ones leave null holes, which
    // are compacted at the end of a frame once there are enough of them to be worth a pass.
    // Beside each, the passes it has shown to be idle, so the passes skip it without a visit.
    struct LiveSlot {
        Component* component;
        uint8_t idle;  // IdlePass bits
    };
    std::vector<LiveSlot> live_;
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
