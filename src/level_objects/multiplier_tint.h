#pragma once

#include "engine/core/component.h"

// Colours a finish-bridge segment by its multiplier, so a bridge reads as a rising scale: the
// hue runs from `lowHue` at `lowMultiply` to `highHue` at `highMultiply` (0 to 1 round the
// colour wheel; beyond the ends it stays at the end's hue). Tints when it is created, before
// the segment records its own material for the hit flash.
class MultiplierTint : public engine::Component {
    ENGINE_COMPONENT(MultiplierTint)
  public:
    float lowMultiply = 2.0f;
    float highMultiply = 8.0f;
    float lowHue = 0.33f;    // green
    float highHue = -0.15f;  // through yellow and red to magenta
    float saturation = 0.65f;
    float value = 0.95f;

    void onCreate() override;
};
