#pragma once

#include "engine/core/component.h"
#include "engine/image/image.h"

#include <cstdint>
#include <memory>
#include <string>

// A level theme the shop sells; its levels carry the same ThemeId.
class Theme : public engine::Component {
    ENGINE_COMPONENT(Theme)
  public:
    int32_t ThemeId = 0;
    std::string ThemeName;
    int32_t coins = 0;
    std::shared_ptr<engine::Image> thumbnail;  // shown in the shop
};
