/*
 * Keeps a list of free copies: GetInstance takes from its end through takeLast, calls
 * AllocateInstance when nothing usable is left, and ReturnInstance appends the copy again.
 */
#include "bombs/object_pool.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

#include <algorithm>

ObjectPool::ObjectPool(engine::GameObject& original, int initialSize) : prefab(&original) {
    // A negative size would become a huge size_t, so it is raised to 0; the loop then makes no
    // copies.
    pool.reserve(static_cast<size_t>(std::max(initialSize, 0)));
    for (int i = 0; i < initialSize; ++i)
        AllocateInstance();
}

engine::GameObject* ObjectPool::GetInstance() {
    engine::GameObject* instance = takeLast();
    if (!instance) {
        // AllocateInstance puts its copy on the free list, so it is taken from there. Using its
        // return value directly would leave the copy both in use and free.
        AllocateInstance();
        instance = takeLast();
    }
    // Showing the copy also triggers onEnable again, which ExplosionShake relies on for reused
    // effects.
    if (instance) instance->setActive(true);
    return instance;
}

engine::GameObject* ObjectPool::GetIntanceWithoutAllocate() {
    engine::GameObject* instance = takeLast();
    if (instance) instance->setActive(true);
    return instance;
}

void ObjectPool::ReturnInstance(engine::GameObject& instance) {
    instance.setActive(false);
    pool.emplace_back(&instance);
}

engine::GameObject* ObjectPool::AllocateInstance() {
    engine::GameObject* original = prefab.get();
    if (!original) {
        engine::Log::error("ObjectPool: the template is gone, no copy made");
        return nullptr;
    }
    engine::GameObject* copy = original->world().instantiate(*original);
    copy->setActive(false);
    pool.emplace_back(copy);
    return copy;
}

engine::GameObject* ObjectPool::takeLast() {
    // A copy destroyed by someone else (or with its scene) is dropped, never handed out.
    while (!pool.empty()) {
        engine::GameObject* instance = pool.back().get();
        pool.pop_back();
        if (instance) return instance;
    }
    return nullptr;
}
