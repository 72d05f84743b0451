#include "engine/image/image_io.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace engine {

std::shared_ptr<Image> Image::load(const std::filesystem::path& file, std::string& error) {
    return loadImage(file, error);
}

std::shared_ptr<Image> loadImage(const std::filesystem::path& file, std::string& error) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        // stb keeps its reason per thread and leaves it unset on some failures (a picture cut
        // short), so on a fresh thread there may be none.
        const char* reason = stbi_failure_reason();
        error =
            file.string() + ": cannot read image (" + (reason ? reason : "damaged picture") + ")";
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
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        error = file.string() + ": no picture to write";
        return false;
    }
    // Encoded in memory and written here, because stb's own file writer ignores failed writes
    // and would leave an empty file on a full disk while reporting success.
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        error = file.string() + ": cannot encode PNG";
        return false;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = fmt::format("{}: cannot open for writing: {}", file.string(), std::strerror(errno));
        return false;
    }
    const bool written =
        std::fwrite(png.data(), 1, png.size(), out) == png.size() && std::fflush(out) == 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    error = fmt::format("{}: cannot write PNG: {}", file.string(),
                        std::strerror(written ? errno : writeErrno));
    // No half-written picture is left behind (a device such as /dev/full stays).
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
    return false;
}

}  // namespace engine
