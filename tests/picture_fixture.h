#pragma once

// Crafted pictures for the tests of the decoders for outside input.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace picture_test {

// A PNG whose header declares `width` × `height` with one small compressed row: a
// decompression bomb of a few hundred bytes.
inline std::vector<uint8_t> pngDeclaring(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto chunk = [&out](const char* type, std::vector<uint8_t> data) {
        const uint32_t length = uint32_t(data.size());
        for (int shift : {24, 16, 8, 0})
            out.push_back(uint8_t(length >> shift));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        const uLong crc = crc32(0, body.data(), uInt(body.size()));
        for (int shift : {24, 16, 8, 0})
            out.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t value : {width, height})
        for (int shift : {24, 16, 8, 0})
            header.push_back(uint8_t(value >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk("IHDR", header);
    std::vector<uint8_t> row(1 + 64, 0), packed(128);
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, row.data(), uLong(row.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

}  // namespace picture_test
