#pragma once

#include "engine/core/component.h"

#include <cstdint>

// Shows the first `count` children of `enemyParent` and hides the rest, once, so one level
// template can carry groups of different strength.
class EnemyGroup : public engine::Component {
    ENGINE_COMPONENT(EnemyGroup)
  public:
    engine::Ref<engine::GameObject> enemyParent;
    int32_t count = 0;

    void onStart() override;
};
