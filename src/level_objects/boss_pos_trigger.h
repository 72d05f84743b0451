#pragma once

#include "engine/core/component.h"

// The trigger volume at the entrance of the boss zone: the vehicle entering it starts the boss
// fight.
class BossPosTrigger : public engine::Component {
    ENGINE_COMPONENT(BossPosTrigger)
  public:
    bool isTutorial = false;  // the boss fight started here shows the tutorial

    void onTriggerEnter(engine::Collider& other) override;
};
