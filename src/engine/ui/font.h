#pragma once

#include "engine/content/registry.h"
#include "engine/core/math.h"
#include "engine/image/image.h"
#include "engine/ui/geometry.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// Code points of UTF-8 text; malformed bytes become U+FFFD so broken text still shows something.
std::u32string decodeUtf8(std::string_view text);

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Top, Middle, Bottom };
template <>
struct EnumNames<TextAlignH> {
    static constexpr std::array names{"Left", "Center", "Right"};
};
template <>
struct EnumNames<TextAlignV> {
    static constexpr std::array names{"Top", "Middle", "Bottom"};
};

struct TextStyle {
    float size = 32.0f;  // em size in the caller's units
    // Em size of the glyph bitmaps in pixels; 0 rasterises at `size` (text drawn 1:1 on screen).
    float rasterPixels = 0.0f;
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    float lineSpacing = 1.0f;  // multiple of the font's line height
    bool wrap = false;         // break lines at spaces to fit the area's width
};

// One glyph placed by a layout: a quad (y up) and its corners in the font's atlas. uvMin belongs
// to the quad's bottom-left corner, uvMax to its top-right one.
struct GlyphQuad {
    Rect2 box;
    Vec2 uvMin;
    Vec2 uvMax;
};

struct TextLayout {
    std::vector<GlyphQuad> glyphs;
    Rect2 bounds;  // the laid-out lines: widest line by ascent-to-descent of all lines
    int lineCount = 0;
};

// A TrueType font whose glyphs are rasterised on demand into one growing atlas shared by every
// text drawn with it.
class Font {
  public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Content asset loader (.ttf).
    static std::shared_ptr<Font> load(const std::filesystem::path& file, std::string& error);
    static std::shared_ptr<Font> fromBytes(std::vector<uint8_t> ttf, const std::string& name,
                                           std::string& error);
    // fonts/DejaVuSans.ttf of `contentDir` (the shipped content unless given), loaded once;
    // null (logged once) if missing.
    static std::shared_ptr<Font> defaultFont(
        const std::filesystem::path& contentDir = BLASTLINE_DEFAULT_CONTENT);
    // `font`, or the default font of `contentDir` when it is null.
    static std::shared_ptr<Font> orDefault(const std::shared_ptr<Font>& font,
                                           const std::filesystem::path& contentDir) {
        return font ? font : defaultFont(contentDir);
    }

    // Lays out `text` in `area` (y up). Lines break at '\n' and, with `wrap`, at spaces.
    TextLayout layout(std::string_view text, const TextStyle& style, const Rect2& area);
    // Width of the widest line at em size `size`, kerning included.
    float measureWidth(std::string_view text, float size) const;
    // Distance between baselines at em size `size`.
    float lineHeight(float size) const;
    bool hasGlyph(char32_t codepoint) const;

    // White pixels with glyph coverage in alpha; its `version` changes with every new glyph.
    const std::shared_ptr<Image>& atlas() const { return atlas_; }
    // Changes whenever atlas coordinates handed out before are no longer valid (the atlas grew
    // or was cleared); cached glyph quads must be laid out again.
    uint32_t atlasGeneration() const { return generation_; }

  private:
    struct Impl;
    struct Glyph {
        int atlasX = 0, atlasY = 0, width = 0, height = 0;
        int offsetX = 0, offsetY = 0;  // bitmap's top-left relative to the pen, y down
    };
    struct Shelf {
        int y = 0, height = 0, usedWidth = 0;
    };
    Font();

    float emScale(float size) const;
    float advance(int glyphIndex, int nextGlyphIndex, float scale) const;
    const Glyph& glyph(int glyphIndex, int rasterPixels);
    bool place(int width, int height, int& x, int& y);
    void grow();
    void clearAtlas();
    TextLayout layoutOnce(const std::u32string& text, const TextStyle& style, const Rect2& area);
    std::vector<std::u32string> splitLines(const std::u32string& text, float scale, float maxWidth,
                                           bool wrap) const;
    float lineWidth(const std::u32string& line, float scale) const;

    std::unique_ptr<Impl> impl_;
    std::shared_ptr<Image> atlas_;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::vector<Shelf> shelves_;
    uint32_t generation_ = 1;
};

}  // namespace engine
