#include "engine/image/image_io.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace engine {

std::shared_ptr<Image> Image::load(const std::filesystem::path& file, std::string& error) {
    return loadImage(file, error);
}

namespace {

// What a PNG's chunks declare, checked before stb reads them: stb sizes its buffer for the
// compressed data from the chunk lengths alone (one damaged length asks for gigabytes), and
// allocates the picture the header declares.
struct PngLayout {
    bool fits = true;  // every chunk ends within the file
    uint64_t width = 0, height = 0;
};

PngLayout pngLayout(const std::string& bytes) {
    PngLayout layout;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const auto word = [&](size_t i) {
            uint32_t value = 0;
            for (size_t k = 0; k < 4; ++k)
                value = value << 8 | uint8_t(bytes[at + i + k]);
            return value;
        };
        const uint64_t length = word(0);
        if (at + 12 + length > bytes.size()) {
            layout.fits = false;
            return layout;
        }
        if (at == 8 && length >= 8 && bytes.compare(at + 4, 4, "IHDR") == 0) {
            layout.width = word(8);
            layout.height = word(12);
        }
        if (bytes.compare(at + 4, 4, "IEND") == 0) break;  // what follows is not read
        at += 12 + length;
    }
    return layout;
}

}  // namespace

std::shared_ptr<Image> loadImage(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: cannot read image (cannot open the file)", file.string());
        return nullptr;
    }
    std::stringstream read;
    read << in.rdbuf();
    const std::string bytes = read.str();
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = int(std::min<size_t>(bytes.size(), INT32_MAX));
    int width = 0, height = 0, channels = 0;
    // The declared size first: a damaged or crafted file may declare gigabytes of pixels. For
    // PNG (all our content) without stb's probe, whose failure reasons would stay behind for
    // the decode's error text.
    uint64_t pixels = 0;
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
        const PngLayout png = pngLayout(bytes);
        if (!png.fits) {
            error =
                file.string() + ": cannot read image (a PNG chunk runs past the end of the file)";
            return nullptr;
        }
        pixels = png.width * png.height;
        width = int(std::min<uint64_t>(png.width, INT32_MAX));
        height = int(std::min<uint64_t>(png.height, INT32_MAX));
    } else if (stbi_info_from_memory(data, size, &width, &height, &channels)) {
        pixels = uint64_t(width) * uint64_t(height);
    }
    if (pixels > uint64_t(kMaxContentPicturePixels)) {
        error = fmt::format("{}: the picture is {}×{}, above the limit of {} pixels", file.string(),
                            width, height, kMaxContentPicturePixels);
        return nullptr;
    }
    stbi_uc* decoded = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (!decoded) {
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
    image->rgba.assign(decoded, decoded + size_t(width) * size_t(height) * 4);
    stbi_image_free(decoded);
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
