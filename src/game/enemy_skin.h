/*
 * Tags its object with an integer skin id, 0 by default.
 */
#pragma once

#include "engine/core/component.h"

#include <cstdint>

class EnemySkin : public engine::Component {
    ENGINE_COMPONENT(EnemySkin)
  public:
    int32_t EnemySkinId = 0;
};
