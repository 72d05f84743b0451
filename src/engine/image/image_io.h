#pragma once

#include "engine/image/image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

// Pictures of our own content larger than this (4096 × 4096) are refused from their header.
inline constexpr int64_t kMaxContentPicturePixels = int64_t(4096) * 4096;

// Reads a content picture, which is always a PNG file, as RGBA8, top row first, through the
// hostile-input PNG decoder (a file on a phone may be damaged); null with `error` set ("FILE:
// reason") for any other format, a damaged file, or a size above kMaxContentPicturePixels.
std::shared_ptr<Image> loadImage(const std::filesystem::path& file, std::string& error);

// Writes RGBA8 pixels (top row first) as a PNG; false with `error` set on failure.
bool writePng(const std::filesystem::path& file, const Image& image, std::string& error);

}  // namespace engine
