#include "engine/image/image_io.h"
#include "texture_synth.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using engine::Image;

namespace {

int channelDifference(const Image& image, int x0, int y0, int x1, int y1) {
    const uint8_t* a = &image.rgba[size_t(y0 * image.width + x0) * 4];
    const uint8_t* b = &image.rgba[size_t(y1 * image.width + x1) * 4];
    int sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += std::abs(int(a[c]) - int(b[c]));
    return sum;
}

// Mean difference between neighbouring columns `x` and `x + 1` (wrapping), per pixel.
double columnStep(const Image& image, int x) {
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        sum += channelDifference(image, x, y, (x + 1) % image.width, y);
    return sum / image.height;
}
double rowStep(const Image& image, int y) {
    double sum = 0;
    for (int x = 0; x < image.width; ++x)
        sum += channelDifference(image, x, y, x, (y + 1) % image.height);
    return sum / image.width;
}

// The step across the wrap-around seam is no larger than the largest step inside the image
// (plank joints and painted lines make sharp steps of their own, which may fall on the seam).
void expectSeamless(const Image& image) {
    double insideColumns = 0, insideRows = 0;
    for (int x = 0; x + 1 < image.width; ++x)
        insideColumns = std::max(insideColumns, columnStep(image, x));
    for (int y = 0; y + 1 < image.height; ++y)
        insideRows = std::max(insideRows, rowStep(image, y));
    EXPECT_LE(columnStep(image, image.width - 1), insideColumns + 1.0) << "left/right seam";
    EXPECT_LE(rowStep(image, image.height - 1), insideRows + 1.0) << "top/bottom seam";
}

}  // namespace

TEST(MakeTextures, TilingTexturesWrapWithoutASeam) {
    int tiling = 0;
    for (const auto& texture : engine::synthGameTextures()) {
        if (!texture.tiles) continue;
        SCOPED_TRACE(texture.name);
        expectSeamless(texture.image);
        ++tiling;
    }
    EXPECT_GE(tiling, 6);  // ground and road of both themes at least

    // The measure sees a seam: a left-to-right ramp jumps from white back to black.
    Image ramp;
    ramp.width = ramp.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 4; ++c)
                ramp.rgba.push_back(uint8_t(x * 4));
    EXPECT_NONFATAL_FAILURE(expectSeamless(ramp), "left/right seam");
}

TEST(MakeTextures, CommittedTexturesAreWhatTheGeneratorPaints) {
    const std::filesystem::path dir = std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "textures";
    for (const auto& texture : engine::synthGameTextures()) {
        SCOPED_TRACE(texture.name);
        std::string error;
        auto committed = engine::loadImage(dir / (texture.name + ".png"), error);
        ASSERT_TRUE(committed) << error << " (run build/tools/make_textures content/textures)";
        EXPECT_EQ(committed->width, texture.image.width);
        EXPECT_EQ(committed->height, texture.image.height);
        EXPECT_TRUE(committed->rgba == texture.image.rgba);
    }
}
