#pragma once

#include "engine/core/component.h"
#include "engine/paths/road_path.h"

#include <cstdint>

// Sits on the root of a level template: which theme and level number it is, and the objects the
// game flow needs from it once it is built.
class Level : public engine::Component {
    ENGINE_COMPONENT(Level)
  public:
    int32_t ThemeId = 0;
    int32_t LevelId = 0;
    // Centre of the boss zone at the road's end: target of the boss-fight throws and cameras.
    engine::Ref<engine::GameObject> LevelEndBombTarget;
    // The road the player's path followers travel.
    engine::Ref<engine::RoadPath> roadSpline;
    // Won as soon as the bombs run out in the boss fight.
    bool isBonusLevel = false;
    // Given to every boss of the level when it is built.
    int32_t bossHealth = 50;
};
