#pragma once

#include "engine/core/component.h"

#include <cstdint>

// A truck pickup: once the vehicle takes it, the bombs ride in its grid.
class PowerupTruck : public engine::Component {
    ENGINE_COMPONENT(PowerupTruck)
  public:
    engine::Ref<engine::GameObject> FirstBombPos;  // grid origin and parent of the bombs
    int32_t xMax = 1;                              // bombs per row; 1 to 100
    int32_t yMax = 1;                              // not read
    int32_t zMax = 1;                              // rows per layer; 1 to 100
};
