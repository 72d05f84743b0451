/*
 * Computes how many screen pixels one canvas unit covers, and registers the canvas's content
 * fields.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

namespace engine {

float UiCanvas::scaleFor(Vec2 screenSize) const {
    const float byWidth = screenSize.x / std::max(referenceResolution.x, 1.0f);
    const float byHeight = screenSize.y / std::max(referenceResolution.y, 1.0f);
    float scale = std::min(byWidth, byHeight);
    if (scaleMode == CanvasScaleMode::MatchWidthOrHeight) {
        const float t = std::clamp(match, 0.0f, 1.0f);
        // Blending logarithms treats ratios symmetrically: 2 and 0.5 at match 0.5 give 1, not
        // 1.25.
        scale = std::exp2(std::log2(byWidth) * (1.0f - t) + std::log2(byHeight) * t);
    }
    // The floor keeps sizeFor from dividing by zero.
    return std::max(scale, 1e-6f);
}

ENGINE_REGISTER_COMPONENT(UiCanvas) {
    type.field("referenceResolution", &UiCanvas::referenceResolution)
        .field("scaleMode", &UiCanvas::scaleMode)
        .field("match", &UiCanvas::match)
        .field("sortOrder", &UiCanvas::sortOrder);
}

}  // namespace engine
