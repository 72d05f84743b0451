#include "engine/image/image_io.h"

#include "engine/image/untrusted_picture.h"

#include <stb_image_write.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

std::shared_ptr<Image> Image::load(const std::filesystem::path& file, std::string& error) {
    return loadImage(file, error);
}

std::shared_ptr<Image> loadImage(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: cannot read image (cannot open the file)", file.string());
        return nullptr;
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    std::vector<uint8_t> bytes(ec ? 0 : size_t(size));
    if (ec || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = fmt::format("{}: cannot read image (cannot read the file{})", file.string(),
                            ec ? ": " + ec.message() : "");
        return nullptr;
    }
    // Our content ships its pictures as PNG only, so no other format's decoder ever sees a
    // damaged or foreign file; PNG goes through the same hostile-input decoder as server
    // pictures, which checks the declared size before decoding anything.
    static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kPngSignature ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin())) {
        error = file.string() + ": cannot read image (not a PNG file; content pictures are PNG)";
        return nullptr;
    }
    return decodeUntrustedPicture(bytes, kMaxContentPicturePixels, file.string(), error);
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
