/*
 * A component that carries one integer id, zero by default.
 */
#pragma once

#include "engine/core/object.h"

#include <cstdint>

class EnemySkin : public engine::Component {
    ENGINE_COMPONENT(EnemySkin)
  public:
    int32_t EnemySkinId = 0;
};
