#include "engine/image/untrusted_picture.h"

#include <fmt/format.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h leaves FILE and size_t to its includer.
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

// No encoder writes more than a few dozen scans; thousands of tiny ones would keep a
// progressive decode busy for minutes on a picture of modest size.
constexpr int kMaxJpegScans = 256;

bool tooLarge(uint64_t width, uint64_t height, uint64_t maxPixels, const std::string& name,
              std::string& error) {
    if (width * height <= maxPixels) return false;
    error = fmt::format("{}: the picture is {}×{}, above the limit of {} pixels", name, width,
                        height, maxPixels);
    return true;
}

std::shared_ptr<Image> decodePng(std::span<const uint8_t> bytes, uint64_t maxPixels,
                                 const std::string& name, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = fmt::format("{}: damaged PNG ({})", name, png.message);
        png_image_free(&png);
        return nullptr;
    }
    if (tooLarge(png.width, png.height, maxPixels, name, error)) {
        png_image_free(&png);
        return nullptr;
    }
    png.format = PNG_FORMAT_RGBA;
    auto image = std::make_shared<Image>();
    image->width = int(png.width);
    image->height = int(png.height);
    image->rgba.resize(PNG_IMAGE_SIZE(png));
    // Frees what it allocated, on success and on failure alike.
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        error = fmt::format("{}: damaged PNG ({})", name, png.message);
        return nullptr;
    }
    return image;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back into
// decodeJpeg. Nothing with a destructor lives between the jump and its target.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (extraneous bytes, a truncated end filled in grey) are what every viewer shows past.
void jpegWarned(j_common_ptr, int) {}

void jpegProgressed(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= kMaxJpegScans) return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(errors->jump, 1);
}

// Both structures libjpeg keeps pointers into, at one address for the whole decode.
struct JpegReader {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
};

std::shared_ptr<Image> decodeJpeg(std::span<const uint8_t> bytes, uint64_t maxPixels,
                                  const std::string& name, std::string& error) {
    // Everything the jump may come back to is reached through these two pointers, which do not
    // change after setjmp.
    const auto reader = std::make_unique<JpegReader>();
    const auto image = std::make_shared<Image>();
    jpeg_decompress_struct& info = reader->info;
    info.err = jpeg_std_error(&reader->errors.manager);
    reader->errors.manager.error_exit = jpegFailed;
    reader->errors.manager.emit_message = jpegWarned;
    if (setjmp(reader->errors.jump)) {
        jpeg_destroy_decompress(&info);
        error = fmt::format("{}: damaged JPEG ({})", name, reader->errors.message);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    reader->progress.progress_monitor = jpegProgressed;
    info.progress = &reader->progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (tooLarge(info.image_width, info.image_height, maxPixels, name, error)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Working memory in proportion to the picture (progressive files keep every coefficient):
    // a file whose tables ask for more is refused instead of being given it.
    info.mem->max_memory_to_use = long(std::min<uint64_t>(maxPixels * 64, 1ull << 31));
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image->width = int(info.output_width);
    image->height = int(info.output_height);
    image->rgba.resize(size_t(info.output_width) * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->rgba.data() + size_t(info.output_scanline) * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

}  // namespace

std::shared_ptr<Image> decodeUntrustedPicture(std::span<const uint8_t> bytes, uint64_t maxPixels,
                                              const std::string& name, std::string& error) {
    static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()))
        return decodePng(bytes, maxPixels, name, error);
    if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8)
        return decodeJpeg(bytes, maxPixels, name, error);
    error = name + ": not a PNG or JPEG picture";
    return nullptr;
}

std::shared_ptr<Image> loadUntrustedPicture(const std::filesystem::path& file, uint64_t maxPixels,
                                            uint64_t maxFileBytes, std::string& error) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = fmt::format("{}: cannot read the picture: {}", file.string(), ec.message());
        return nullptr;
    }
    if (size > maxFileBytes) {
        error = fmt::format("{}: the picture file is {} bytes, above the limit of {}",
                            file.string(), size, maxFileBytes);
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        error = fmt::format("{}: cannot read the picture", file.string());
        return nullptr;
    }
    return decodeUntrustedPicture(bytes, maxPixels, file.string(), error);
}

}  // namespace engine
