/*
 * Registers the beam's fields under their content names and maps point indices onto the two end
 * fields.
 */
#include "engine/render/line_renderer.h"

#include "engine/content/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(LineRenderer) {
    type.field("startPosition", &LineRenderer::startPosition)
        .field("endPosition", &LineRenderer::endPosition)
        .field("startWidth", &LineRenderer::startWidth)
        .field("endWidth", &LineRenderer::endWidth)
        .field("startColor", &LineRenderer::startColor)
        .field("endColor", &LineRenderer::endColor);
}

void LineRenderer::setPosition(int index, const Vec3& position) {
    if (index == 0) startPosition = position;
    if (index == 1) endPosition = position;
}

Vec3 LineRenderer::position(int index) const {
    // Reading is more lenient than writing: an index other than 1, such as 2 or -1, yields the
    // start point.
    return index == 1 ? endPosition : startPosition;
}

}  // namespace engine
