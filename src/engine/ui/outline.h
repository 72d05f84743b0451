#pragma once

#include "engine/core/component.h"

namespace engine {

// Outlines the image and the text of its element while enabled.
class UiOutline : public Component {
    ENGINE_COMPONENT(UiOutline)
  public:
    Color effectColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vec2 effectDistance{4.0f, 4.0f};  // canvas units, each way
};

}  // namespace engine
