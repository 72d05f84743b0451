#pragma once

#include "engine/core/component.h"

#include <string>

namespace engine {

// On a trigger volume: when a collider tagged `tag` enters it, invokes the named operation
// `operation` on `target` (once, unless `once` is cleared), so a level can start behaviour when
// the player reaches a spot.
class TriggerOperation : public Component {
    ENGINE_COMPONENT(TriggerOperation)
  public:
    std::string tag = "Player";
    Ref<Component> target;
    std::string operation;
    bool once = true;

    void onTriggerEnter(Collider& other) override;

  private:
    bool fired_ = false;
};

}  // namespace engine
