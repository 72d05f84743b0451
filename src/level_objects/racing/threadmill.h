#pragma once

#include "engine/core/component.h"
#include "engine/render/mesh_renderer.h"

namespace Racing {

// A conveyor belt: its texture scrolls along the belt.
class threadmill : public engine::Component {
    ENGINE_COMPONENT(threadmill)
  public:
    void onStart() override;
    void update() override;

  private:
    engine::Ref<engine::MeshRenderer> mesh;
    float scaleY = 0.0f;
};

}  // namespace Racing
