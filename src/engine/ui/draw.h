#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A picture the UI and the renderer share: RGBA8 pixels, uploaded by the renderer on first use
// and again whenever `version` changes (font atlases grow, video frames arrive).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, top row first
    uint32_t version = 1;
    // Single-channel coverage images (font atlases) keep their data in rgba as white + alpha.

    // Content asset loader (PNG and the other formats stb_image reads).
    static std::shared_ptr<Image> load(const std::filesystem::path& file, std::string& error);
};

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
