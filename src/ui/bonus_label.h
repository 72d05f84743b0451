#pragma once

#include "engine/core/component.h"

// Marks a bonus level: `label` is shown at the start and at the end of a level whose record is
// a bonus level, and hidden otherwise.
class BonusLabel : public engine::Component {
    ENGINE_COMPONENT(BonusLabel)
  public:
    engine::Ref<engine::GameObject> label;

    void update() override;
};
