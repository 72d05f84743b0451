#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

// Marks a bonus level: `label` is shown at the start and at the end of a level whose record is
// a bonus level, and hidden otherwise. A bonus level is won however the fight ends, often with
// its boss still standing, so its end says what the run earned ("Bonus: +1200 coins") in
// `winTitle` in place of a plain "Level complete!".
class BonusLabel : public engine::Component {
    ENGINE_COMPONENT(BonusLabel)
  public:
    engine::Ref<engine::GameObject> label;
    engine::Ref<engine::UiText> winTitle;

    void update() override;
};
