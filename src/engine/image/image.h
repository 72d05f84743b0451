#pragma once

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

    // Content asset loader (PNG only, see loadImage).
    static std::shared_ptr<Image> load(const std::filesystem::path& file, std::string& error);
};

}  // namespace engine
