#pragma once

#include "engine/core/game_object.h"

#include <vector>

// Hidden copies of one template for reuse, handed out last-in first-out and grown on demand.
// The pool holds only the free copies; a copy in use belongs to whoever took it until it is
// given back. Copies are root objects of the scene and go with it; the pool never destroys one.
class ObjectPool {
  public:
    // Makes `initialSize` copies of `original` up front. Being a constructor, this calls
    // ObjectPool's own AllocateInstance, not an override.
    ObjectPool(engine::GameObject& original, int initialSize);
    virtual ~ObjectPool() = default;

    // A free copy, shown; a new one when none is free. Null only when the template is gone.
    engine::GameObject* GetInstance();
    // A free copy, shown, or null when none is free (no copy is made).
    engine::GameObject* GetIntanceWithoutAllocate();
    // Hides `instance` and makes it free again. Give each copy back at most once per hand-out.
    void ReturnInstance(engine::GameObject& instance);
    // Makes one more hidden free copy and returns it.
    virtual engine::GameObject* AllocateInstance();

  private:
    // The last free copy still alive, taken off the list; null when there is none.
    engine::GameObject* takeLast();

    engine::Ref<engine::GameObject> prefab;
    std::vector<engine::Ref<engine::GameObject>> pool;
};
