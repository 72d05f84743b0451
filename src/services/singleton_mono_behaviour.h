#pragma once

#include "engine/core/world.h"
#include "services/singleton_lookup.h"

// Base of the service managers that game code reaches through `T::Instance()`.
template <typename T>
class SingletonMonoBehaviour : public engine::Component {
  public:
    // Never null: a missing manager is found in the loaded scenes or created on the spot.
    static T* Instance() { return singleton_detail::FindOrCreate(instance); }

    // True when this is the instance `Instance()` returns; otherwise this component (not its
    // object) is destroyed.
    bool CheckInstance() {
        if (Instance() == this) return true;
        world().destroy(*this);
        return false;
    }

  private:
    static inline engine::Ref<T> instance;
};
