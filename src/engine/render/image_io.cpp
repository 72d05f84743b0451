/*
 * Moves pictures between disk and tightly packed RGBA8 memory through the stb libraries; failures
 * come back as a message that starts with the file path.
 */
#include "engine/render/image_io.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>

namespace engine {

std::shared_ptr<Image> loadImage(const std::filesystem::path& file, std::string& error) {
    int width = 0, height = 0, channels = 0;
    // The last argument makes stb deliver four channels whatever the file holds, so the copy below
    // counts 4 bytes per pixel and ignores `channels`.
    stbi_uc* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        error = file.string() + ": cannot read image (" + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return image;
}

bool writePng(const std::filesystem::path& file, const Image& image, std::string& error) {
    // stb gets a bare pointer and trusts the dimensions, so a 2x3 picture must hold exactly 24
    // bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        error = file.string() + ": no picture to write";
        return false;
    }
    if (!stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4)) {
        error = file.string() + ": cannot write PNG";
        return false;
    }
    return true;
}

}  // namespace engine
