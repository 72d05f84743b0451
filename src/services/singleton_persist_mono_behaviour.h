#pragma once

#include "engine/core/world.h"
#include "services/singleton_lookup.h"

// Base of a root that lives for the whole run: the first one created registers itself and
// survives scene changes; any later one removes its whole object at the end of the frame.
template <typename T>
class SingletonPersistMonoBehaviour : public engine::Component {
  public:
    static T* Instance() { return singleton_detail::FindOrCreate(instance); }

    void onCreate() override {
        if (!instance)
            instance = static_cast<T*>(this);
        else if (instance.get() != this)
            world().destroy(gameObject());
        gameObject().setSurvivesSceneChange(true);
    }

  protected:
    bool isRegisteredInstance() const { return instance.get() == this; }

  private:
    static inline engine::Ref<T> instance;
};
