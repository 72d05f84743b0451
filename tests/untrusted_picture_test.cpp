/*
 * Feeds good, damaged, oversized and foreign picture bytes to two decoding paths and checks both
 * the pixels and the error texts. The first tests call decodeUntrustedPicture and
 * loadUntrustedPicture, whose pixel and byte limits are passed in by the caller; the later ones go
 * through loadImage and Material::load, which take no limit here. Inputs are built in memory from
 * a tiny sample picture, patched headers or the picture_test helpers, or read from the test data
 * folder. Expected errors are mostly compared as prefixes, which leaves the decoder's own detail
 * open.
 */
#include "engine/image/untrusted_picture.h"
#include "engine/image/image_io.h"
#include "engine/render/material.h"
#include "picture_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;

const fs::path kPictures = fs::path(BLASTLINE_TEST_DATA) / "pictures";

std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened yields no
    // bytes, which the damaged PNG case below would notice, since empty input has a different
    // reason.
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 3×2 picture of distinct colours, fully opaque.
Image sample() {
    Image picture;
    picture.width = 3;
    picture.height = 2;
    // Rows run from the top, four bytes to a pixel: red, green, blue, then yellow, cyan, white.
    picture.rgba = {255, 0,   0, 255, 0, 255, 0,   255, 0,   0,   255, 255,
                    255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255};
    return picture;
}

std::vector<uint8_t> encoded(const Image& picture, bool jpeg) {
    std::vector<uint8_t> out;
    // The writer may hand over its output in several pieces, so they are appended to the vector
    // passed as context. The lambda captures nothing because stb takes a plain function pointer.
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                      static_cast<uint8_t*>(data) + size);
    };
    // JPEG has no alpha channel, so a round trip can only match a picture that is opaque, as the
    // sample is. The last argument is the quality for JPEG but the bytes per row for PNG, 12 for
    // the sample.
    if (jpeg)
        stbi_write_jpg_to_func(append, &out, picture.width, picture.height, 4, picture.rgba.data(),
                               100);
    else
        stbi_write_png_to_func(append, &out, picture.width, picture.height, 4, picture.rgba.data(),
                               picture.width * 4);
    return out;
}

// The JPEG with the size in its frame header replaced.
std::vector<uint8_t> jpegDeclaring(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    // Starts after the two-byte start marker and looks for a baseline (c0) or progressive (c2)
    // frame header. Marker, length and precision take five bytes, then come height and width, high
    // byte first: 60000 is written as ea 60. The bound keeps the last patched byte, i + 8, inside
    // the data.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(UntrustedPictures, PngAndJpegDecodeToTheirPixels) {
    const Image picture = sample();
    std::string error;
    // The limit of 6 is exactly 3×2, so a picture at the limit must still be accepted.
    const auto png = decodeUntrustedPicture(encoded(picture, false), 6, "p.png", error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, 3);
    EXPECT_EQ(png->height, 2);
    EXPECT_EQ(png->rgba, picture.rgba);

    const auto jpeg = decodeUntrustedPicture(encoded(picture, true), 6, "p.jpg", error);
    ASSERT_TRUE(jpeg) << error;
    ASSERT_EQ(jpeg->rgba.size(), picture.rgba.size());
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        EXPECT_NEAR(jpeg->rgba[i], picture.rgba[i], 80) << i;  // lossy, but each colour its own
}

TEST(UntrustedPictures, OversizedDamagedAndForeignPicturesAreRefusedWithTheReason) {
    const std::vector<uint8_t> jpeg = encoded(sample(), true);
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    // The limit used below is 3840 × 2160 = 8294400 pixels. The declared 60000×60000 makes
    // 3600000000, more than a signed 32-bit integer holds, so the case also covers the width of
    // the multiplication.
    const Case cases[] = {
        {"PNG bomb", picture_test::pngDeclaring(16384, 16384),
         "x: the picture is 16384×16384, above the limit of 8294400 pixels"},
        {"JPEG bomb", jpegDeclaring(jpeg, 60000, 60000),
         "x: the picture is 60000×60000, above the limit of 8294400 pixels"},
        {"PNG cut short", readBytes(kPictures / "truncated.png"), "x: damaged PNG ("},
        // Reached an out-of-bounds index in stb's Huffman tables.
        {"JPEG with a broken Huffman table",
         {0xff, 0xd8, 0xff, 0xc4, 0x00, 0xd9, 0x00, 0x3f, 0xd9},
         "x: damaged JPEG ("},
        {"JPEG cut after its start", {0xff, 0xd8}, "x: damaged JPEG ("},
        {"GIF", gif, "x: not a PNG or JPEG picture"},
        {"nothing", {}, "x: not a PNG or JPEG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(decodeUntrustedPicture(c.bytes, 3840 * 2160, "x", error));
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

TEST(UntrustedPictures, AFileLargerThanItsLimitIsNotRead) {
    TempDir dir;
    const fs::path file = dir.path() / "big.png";
    const std::vector<uint8_t> png = encoded(sample(), false);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::string error;
    // The byte limit is inclusive: the exact file size passes and one byte less is refused.
    EXPECT_TRUE(loadUntrustedPicture(file, 6, png.size(), error)) << error;
    EXPECT_FALSE(loadUntrustedPicture(file, 6, png.size() - 1, error));
    EXPECT_NE(error.find("above the limit of"), std::string::npos) << error;
    EXPECT_FALSE(loadUntrustedPicture(dir.path() / "none.png", 6, 1000, error));
    EXPECT_NE(error.find("none.png: cannot read the picture"), std::string::npos) << error;
}

// Two damaged PNGs found by mutating pictures, for which the earlier decoder (stb, whose failure
// reason is per thread) had no reason to quote on a fresh thread, as ads decoded: building the
// error text crashed the game. Content pictures and material textures alike.
TEST(ImageFiles, DamagedPicturesAreReportedOnAFreshThread) {
    TempDir dir;
    for (const char* name : {"no_reason.png", "truncated.png"}) {
        SCOPED_TRACE(name);
        fs::copy_file(kPictures / name, dir.path() / name, fs::copy_options::overwrite_existing);
        std::string imageError, materialError;
        std::shared_ptr<Image> image;
        std::shared_ptr<Material> material;
        // Each load gets a thread of its own, so no failure reason left by an earlier decode can
        // help it. Joining at once keeps the captured references valid and the results ready for
        // the checks.
        std::thread([&] { image = loadImage(dir.path() / name, imageError); }).join();
        std::thread([&] {
            material = Material::load(
                dir.write("m.json", std::string(R"({"texture": ")") + name + "\"}"), materialError);
        }).join();
        EXPECT_FALSE(image);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(imageError.rfind((dir.path() / name).string() + ": damaged PNG (", 0), 0u)
            << imageError;
        EXPECT_FALSE(material);
        // The material names the texture by its bare file name, yet the error must show the full
        // path inside the folder that holds m.json.
        EXPECT_NE(materialError.find("/texture: " + (dir.path() / name).string() + ": damaged PNG"),
                  std::string::npos)
            << materialError;
    }
}

// Fuzzer findings in content pictures: a decoder that allocates whatever a header declares (a
// picture size, or a chunk length: 2.6 GB for a 256×256 PNG), and a file in a format our content
// never ships that a general decoder spent seconds on. Content pictures are PNG, so anything else
// is refused before a decoder sees it.
TEST(ImageFiles, ContentPicturesAreRefusedBeforeDecodingWhenHugeOrNotPng) {
    std::vector<uint8_t> longChunk = picture_test::pngDeclaring(16, 16);
    // The signature takes 8 bytes and the IHDR chunk 25, so 33 is the high byte of the length.
    // With 0x50 there the chunk claims at least 1342177280 bytes, while the 16×16 size stays
    // harmless.
    longChunk[33] = 0x50;  // the IDAT chunk's length, after the signature and the IHDR chunk
    std::vector<uint8_t> tga;
    // TGA files have no signature at their start, so the format can be refused only for not being
    // PNG.
    stbi_write_tga_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
        },
        &tga, sample().width, sample().height, 4, sample().rgba.data());
    // 5000×5000 is 25000000 pixels, above 4096 × 4096 = 16777216. The bytes are always stored as
    // picture.png, so the refusals of JPEG and TGA must come from the content and not from the
    // extension.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {picture_test::pngDeclaring(5000, 5000),
         ": the picture is 5000×5000, above the limit of 16777216 pixels"},
        {longChunk, ": damaged PNG ("},
        {encoded(sample(), true), ": cannot read image (not a PNG file; content pictures are PNG)"},
        {tga, ": cannot read image (not a PNG file; content pictures are PNG)"},
        {{}, ": cannot read image (not a PNG file; content pictures are PNG)"},
    };
    TempDir dir;
    const fs::path file = dir.path() / "picture.png";
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        // Opening the stream truncates the file, so nothing of the previous case remains.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::string error;
        EXPECT_FALSE(loadImage(file, error));
        EXPECT_EQ(error.substr(0, file.string().size() + reason.size()), file.string() + reason);
    }
}

}  // namespace
}  // namespace engine
