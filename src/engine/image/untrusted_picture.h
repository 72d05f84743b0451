#pragma once

#include "engine/image/image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace engine {

// Pictures that came from outside the game (ad servers): PNG through libpng and JPEG through
// libjpeg-turbo, decoders made for hostile input (the game's own PNG content takes the same PNG
// path, see loadImage in image_io.h). A picture whose header declares more than `maxPixels` pixels
// is refused before any of it is decoded, so a small file cannot ask for gigabytes. Any other
// format is refused. The result is RGBA8, top row first; null with `error` set (naming `name`) on
// failure. Safe to call from any thread.
std::shared_ptr<Image> decodeUntrustedPicture(std::span<const uint8_t> bytes, uint64_t maxPixels,
                                              const std::string& name, std::string& error);

// Reads `file` (at most `maxFileBytes` of it) and decodes it as above.
std::shared_ptr<Image> loadUntrustedPicture(const std::filesystem::path& file, uint64_t maxPixels,
                                            uint64_t maxFileBytes, std::string& error);

}  // namespace engine
