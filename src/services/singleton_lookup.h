#pragma once

#include "engine/core/engine.h"

#include <string>

namespace singleton_detail {

// The shared find-or-create rule of the single-instance bases: the cached instance while it
// lives, else the first active one in the loaded scenes, else a new object named after the type.
template <typename T>
T* FindOrCreate(engine::Ref<T>& cached) {
    if (T* live = cached.get()) return live;
    // `T::Instance()` is static and asked from anywhere: the loaded scenes of the running engine.
    engine::World& world = engine::Engine::current().world();
    cached = world.findFirst<T>();
    if (!cached) cached = world.createObject(std::string(T::kTypeName))->template addComponent<T>();
    return cached.get();
}

}  // namespace singleton_detail
