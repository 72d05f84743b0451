#pragma once

#include "engine/core/math.h"
#include "engine/image/image.h"

#include <memory>
#include <vector>

namespace engine {

// One textured, tinted quad of the user interface in screen pixels (origin bottom-left). Corners
// are given explicitly so rotated and radially filled pieces fit the same shape.
struct UiVertex {
    Vec2 position;
    Vec2 uv;  // (0, 0) is the top-left corner of the image (the first pixel of Image::rgba)
    Color color;
};

struct UiBatch {
    std::shared_ptr<const Image> image;  // null: plain colour
    // Pixels outside this rectangle (x, y, width, height; bottom-left origin) are not drawn.
    Vec4 clip{0.0f, 0.0f, 1e9f, 1e9f};
    std::vector<UiVertex> vertices;  // triangles, 3 per
};

// Everything the UI wants drawn this frame, back to front.
struct UiDrawList {
    std::vector<UiBatch> batches;
    void clear() { batches.clear(); }
};

}  // namespace engine
