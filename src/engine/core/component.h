#pragma once

#include "engine/core/component_index.h"
#include "engine/core/game_object.h"
#include "engine/core/remap_table.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Engine;
class World;
struct Time;
struct RoutineRecord;
class Routine;
class RoutineHandle;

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

    // The context a component runs in, all reached through its object's world: the world
    // itself, the frame clock, and the engine (scenes, store, random source, services).
    World& world() const { return owner_->world(); }
    const Time& time() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

    virtual std::unique_ptr<Component> clone() const = 0;
    virtual std::string_view typeName() const = 0;

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    // The defaults do nothing, and tell the world so: it stops calling them.
    virtual void fixedUpdate();
    virtual void update();
    virtual void lateUpdate();
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Physics notifications, delivered after each step.
    virtual void onContactBegin(const Contact&) {}
    virtual void onTriggerEnter(Collider&) {}
    // Pointer notifications from the UI on this component's object.
    virtual void onPointerClick() {}
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}

    // Calls the operation `name` that this component's type declares with its fields
    // (ComponentTypeBuilder::operation), as animation events and button bindings do. False when
    // it declares none of that name, or before the component is created.
    bool invokeOperation(std::string_view name);

    // Starts a timed routine owned by this component; it runs at once up to its first wait and
    // ends for good when this component's object is hidden or destroyed.
    RoutineHandle startRoutine(Routine routine);
    // Ends every timed routine this component owns.
    void stopAllRoutines();

    // Points references to objects of a copied tree at their copies (Instantiate). The default
    // remaps every reference field registered for this component type.
    virtual void remapReferences(const RemapTable& table);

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

}  // namespace engine
