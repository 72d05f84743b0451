#pragma once

#include "engine/core/component.h"

namespace engine {

// A straight beam between two world-space points, drawn as a flat ribbon turned towards the
// camera, unlit and blended by its colour's alpha.
class LineRenderer : public Component {
    ENGINE_COMPONENT(LineRenderer)
  public:
    Vec3 startPosition{0.0f};
    Vec3 endPosition{0.0f, 0.0f, 1.0f};
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor{1.0f, 0.1f, 0.1f, 1.0f};
    Color endColor{1.0f, 0.1f, 0.1f, 1.0f};

    // Point 0 is the start, point 1 the end; other indices are ignored.
    void setPosition(int index, const Vec3& position);
    Vec3 position(int index) const;
};

}  // namespace engine
