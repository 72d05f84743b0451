#pragma once

#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/render/line_renderer.h"

#include <array>
#include <cstdint>

namespace Racing {

// A beam emitter that slides back and forth between two points; its beam runs from rayPos to
// whatever it meets along a fixed direction.
class laser : public engine::Component {
    ENGINE_COMPONENT(laser)
  public:
    enum class Directions : int32_t { Up = 0, Forward = 1, Down = 2, Right = 3, Left = 4 };

    engine::Ref<engine::GameObject> rayPos;
    engine::Ref<engine::GameObject> startPos;
    engine::Ref<engine::GameObject> LastPos;
    float speed = 5.0f;
    Directions directions = Directions::Up;

    void onStart() override;
    void update() override;

    // The beam direction taken when the emitter first became active.
    engine::Vec3 beamDirection() const { return dir; }
    // Whether the emitter is on its way back to startPos.
    bool returning() const { return change; }

  private:
    engine::Ref<engine::LineRenderer> line;
    bool change = false;
    engine::Vec3 dir{0.0f, 1.0f, 0.0f};
};

}  // namespace Racing

template <>
struct engine::EnumNames<Racing::laser::Directions> {
    static constexpr std::array names{"Up", "Forward", "Down", "Right", "Left"};
};
