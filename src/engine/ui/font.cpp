/*
 * Turns UTF-8 text into positioned glyph quads, rasterising glyphs with stb_truetype into one
 * atlas image. layout() decodes the text, splits it into lines and fetches glyphs through a cache
 * keyed by glyph index and bitmap size. A miss packs the new bitmap into the atlas, which doubles
 * up to a maximum size and after that is cleared and refilled. Growing and clearing both bump the
 * generation counter, which tells layout() and holders of older quads that their texture
 * coordinates no longer fit. Layouts have y up, the atlas and glyph bitmaps y down.
 */
#include "engine/ui/font.h"

#include "engine/core/log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace engine {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
constexpr int kInitialAtlasSize = 1024;
constexpr int kMaximumAtlasSize = 4096;
// Larger text is drawn from bitmaps of this size, scaled up.
constexpr int kMaximumRasterPixels = 256;
// Empty pixels on each side of a glyph, so filtered sampling at its edge does not pick up a
// neighbour.
constexpr int kGlyphPadding = 1;
}  // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        // The smallest code point that needs this many bytes. Longer encodings than necessary are
        // rejected: C0 80 decodes to 0, below 0x80, and yields one U+FFFD.
        char32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, minimum = 0x10000;
        } else {
            // A stray continuation byte or a lead of F8 and above: skip just this byte and try
            // again at the next.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Counts the bytes that really belong to the sequence, and `i` moves past those alone, so
        // a cut-off sequence does not swallow the character after it: E2 82 41 gives U+FFFD, then
        // 'A'.
        int taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        // Surrogates and values above 0x10FFFF can be spelled in well-formed bytes but are not
        // characters.
        const bool valid =
            taken == length && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        out.push_back(valid ? cp : kReplacement);
        i += taken;
    }
    return out;
}

struct Font::Impl {
    // `info` points into these bytes, so they must stay in place and unchanged for as long as the
    // font lives.
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
};

Font::Font() : impl_(std::make_unique<Impl>()), atlas_(std::make_shared<Image>()) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot open font file";
        return nullptr;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    return fromBytes(std::move(bytes), file.string(), error);
}

std::shared_ptr<Font> Font::fromBytes(std::vector<uint8_t> ttf, const std::string& name,
                                      std::string& error) {
    // The constructor is private, so std::make_shared cannot be used here.
    std::shared_ptr<Font> font(new Font());
    Impl& impl = *font->impl_;
    impl.bytes = std::move(ttf);
    // A TrueType header takes 12 bytes; shorter input is refused before stb_truetype reads it.
    const int offset =
        impl.bytes.size() < 12 ? -1 : stbtt_GetFontOffsetForIndex(impl.bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&impl.info, impl.bytes.data(), offset)) {
        error = name + ": not a TrueType font";
        return nullptr;
    }
    stbtt_GetFontVMetrics(&impl.info, &impl.ascent, &impl.descent, &impl.lineGap);
    // Gives the new, still zero-sized atlas its first dimensions and pixels, which place() relies
    // on.
    font->clearAtlas();
    return font;
}

std::shared_ptr<Font> Font::defaultFont(const std::filesystem::path& contentDir) {
    static std::map<std::filesystem::path, std::shared_ptr<Font>> loaded;
    const std::filesystem::path file = contentDir / "fonts" / "DejaVuSans.ttf";
    // The entry is made before loading, so a failed load stays in the map as null and is neither
    // retried nor logged again.
    auto [it, inserted] = loaded.try_emplace(file);
    if (inserted) {
        std::string error;
        it->second = load(file, error);
        if (!it->second) Log::error("default font: " + error);
    }
    return it->second;
}

// `size` measures the em square, not ascent to descent. With 2048 units per em, size 32 gives 32 /
// 2048 = 0.015625.
float Font::emScale(float size) const {
    return stbtt_ScaleForMappingEmToPixels(&impl_->info, size);
}

float Font::lineHeight(float size) const {
    // Descent is normally negative, below the baseline, so subtracting it adds: ascent 1900,
    // descent -500 and gap 100 make 2500 units.
    return float(impl_->ascent - impl_->descent + impl_->lineGap) * emScale(size);
}

bool Font::hasGlyph(char32_t codepoint) const {
    // Index 0 is the font's missing-glyph shape.
    return stbtt_FindGlyphIndex(&impl_->info, int(codepoint)) != 0;
}

float Font::advance(int glyphIndex, int nextGlyphIndex, float scale) const {
    int advanceWidth = 0, leftBearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyphIndex, &advanceWidth, &leftBearing);
    // Callers pass 0 for the last glyph of a line, which therefore gets no kerning.
    const int kern = nextGlyphIndex > 0
                         ? stbtt_GetGlyphKernAdvance(&impl_->info, glyphIndex, nextGlyphIndex)
                         : 0;
    return float(advanceWidth + kern) * scale;
}

float Font::lineWidth(const std::u32string& line, float scale) const {
    float width = 0.0f;
    for (size_t i = 0; i < line.size(); ++i) {
        const int next =
            i + 1 < line.size() ? stbtt_FindGlyphIndex(&impl_->info, int(line[i + 1])) : 0;
        width += advance(stbtt_FindGlyphIndex(&impl_->info, int(line[i])), next, scale);
    }
    return width;
}

std::vector<std::u32string> Font::splitLines(const std::u32string& text, float scale,
                                             float maxWidth, bool wrap) const {
    std::vector<std::u32string> lines;
    size_t start = 0;
    // `<=` lets empty text, and the end after a trailing newline, still yield an empty line.
    // layoutOnce() needs at least one line for its block height.
    while (start <= text.size()) {
        size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) end = text.size();
        std::u32string paragraph = text.substr(start, end - start);
        std::erase(paragraph, U'\r');
        if (!wrap || maxWidth <= 0.0f) {
            lines.push_back(std::move(paragraph));
        } else {
            std::u32string line;
            size_t wordStart = 0;
            bool first = true;
            while (wordStart <= paragraph.size()) {
                size_t wordEnd = paragraph.find(U' ', wordStart);
                if (wordEnd == std::u32string::npos) wordEnd = paragraph.size();
                const std::u32string word = paragraph.substr(wordStart, wordEnd - wordStart);
                std::u32string candidate = first ? word : line + U' ' + word;
                // Greedy fill: with room for 10 equally wide characters, "aaaa bbbb cccc" becomes
                // "aaaa bbbb" and "cccc", and the space at the break is dropped. Words are not
                // split, so one wider than maxWidth overflows on its own line. Repeated spaces
                // produce empty words, which keeps them within a line.
                if (first || lineWidth(candidate, scale) <= maxWidth) {
                    line = std::move(candidate);
                } else {
                    lines.push_back(std::move(line));
                    line = word;
                }
                first = false;
                wordStart = wordEnd + 1;
            }
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return lines;
}

float Font::measureWidth(std::string_view text, float size) const {
    float widest = 0.0f;
    for (const auto& line : splitLines(decodeUtf8(text), emScale(size), 0.0f, false))
        widest = std::max(widest, lineWidth(line, emScale(size)));
    return widest;
}

void Font::clearAtlas() {
    Image& image = *atlas_;
    // Only the first call sets the size; later clears keep what the atlas has grown to.
    if (image.width == 0) image.width = image.height = kInitialAtlasSize;
    // White even where transparent, so filtering at glyph edges blends alpha without darkening the
    // colour.
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 255);
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 0;
    ++image.version;
    glyphs_.clear();
    shelves_.clear();
    ++generation_;
}

// Doubles the shorter side, the height when square: 1024x1024, 1024x2048, 2048x2048. Old pixels
// keep their coordinates, so shelves and cached glyphs remain valid; only texture coordinates,
// being fractions of the size, change.
void Font::grow() {
    Image& image = *atlas_;
    const int newWidth = image.width < image.height ? image.width * 2 : image.width;
    const int newHeight = image.width < image.height ? image.height : image.height * 2;
    std::vector<uint8_t> pixels(size_t(newWidth) * size_t(newHeight) * 4, 255);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0;
    // Copied row by row because the row length may differ between the two images.
    for (int row = 0; row < image.height; ++row)
        std::memcpy(&pixels[size_t(row) * size_t(newWidth) * 4],
                    &image.rgba[size_t(row) * size_t(image.width) * 4], size_t(image.width) * 4);
    image.rgba = std::move(pixels);
    image.width = newWidth;
    image.height = newHeight;
    ++image.version;
    ++generation_;
}

// Packs cells left to right on horizontal shelves stacked downward. On false nothing has changed,
// and the caller has to grow or clear the atlas before trying again.
bool Font::place(int width, int height, int& x, int& y) {
    const Image& image = *atlas_;
    // A shelf 40 high takes cells 30 to 40 high.
    for (Shelf& shelf : shelves_) {
        // Only shelves close to the glyph's height, so tall shelves are not filled with dots.
        if (height <= shelf.height && height * 4 >= shelf.height * 3 &&
            shelf.usedWidth + width <= image.width) {
            x = shelf.usedWidth;
            y = shelf.y;
            shelf.usedWidth += width;
            return true;
        }
    }
    const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    if (top + height > image.height || width > image.width) return false;
    // The first cell fixes the shelf's height for good.
    shelves_.push_back({top, height, width});
    x = 0;
    y = top;
    return true;
}

// The returned reference lasts only until the next call, which may clear the cache.
const Font::Glyph& Font::glyph(int glyphIndex, int rasterPixels) {
    const uint64_t key = (uint64_t(uint32_t(glyphIndex)) << 32) | uint32_t(rasterPixels);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

    const float scale = emScale(float(rasterPixels));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, glyphIndex, scale, scale, &x0, &y0, &x1, &y1);
    Glyph g;
    g.width = x1 - x0;
    g.height = y1 - y0;
    g.offsetX = x0;
    g.offsetY = y0;
    // Glyphs without ink, such as a space, use no atlas room but are cached all the same.
    if (g.width > 0 && g.height > 0) {
        const int cellWidth = g.width + 2 * kGlyphPadding;
        const int cellHeight = g.height + 2 * kGlyphPadding;
        int cellX = 0, cellY = 0;
        while (!place(cellWidth, cellHeight, cellX, cellY)) {
            // At full size, drop every glyph and start over. A cell that does not fit even the
            // empty atlas is cached as an empty glyph, so it is skipped in drawing and the loop
            // ends.
            if (atlas_->width >= kMaximumAtlasSize && atlas_->height >= kMaximumAtlasSize) {
                clearAtlas();
                if (!place(cellWidth, cellHeight, cellX, cellY)) return glyphs_[key] = Glyph{};
                break;
            }
            grow();
        }
        g.atlasX = cellX + kGlyphPadding;
        g.atlasY = cellY + kGlyphPadding;
        std::vector<uint8_t> coverage(size_t(g.width) * size_t(g.height));
        stbtt_MakeGlyphBitmap(&impl_->info, coverage.data(), g.width, g.height, g.width, scale,
                              scale, glyphIndex);
        Image& image = *atlas_;
        // Only alpha is written; the colour stays the white set when the atlas was cleared or
        // grown.
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                image.rgba[(size_t(g.atlasY + row) * size_t(image.width) + size_t(g.atlasX + col)) *
                               4 +
                           3] = coverage[size_t(row) * size_t(g.width) + size_t(col)];
        ++image.version;
    }
    // Stored after placement, since a clear in the loop above would have removed it.
    return glyphs_[key] = g;
}

TextLayout Font::layout(std::string_view text, const TextStyle& style, const Rect2& area) {
    const std::u32string codepoints = decodeUtf8(text);
    // New glyphs may grow or clear the atlas halfway through, which moves the coordinates of the
    // glyphs placed before them; lay out again until a pass sees a stable atlas.
    TextLayout result;
    // A repeat pass normally finds its glyphs cached. The limit ends the loop for text whose
    // glyphs do not all fit the largest atlas together.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t generation = generation_;
        result = layoutOnce(codepoints, style, area);
        if (generation == generation_) break;
    }
    return result;
}

TextLayout Font::layoutOnce(const std::u32string& text, const TextStyle& style, const Rect2& area) {
    TextLayout out;
    if (style.size <= 0.0f) return out;
    const float scale = emScale(style.size);
    const int raster =
        std::clamp(int(std::lround(style.rasterPixels > 0.0f ? style.rasterPixels : style.size)), 1,
                   kMaximumRasterPixels);
    // Converts bitmap pixels to the caller's units: size 20 rasterised at 60 gives 1/3, so a
    // bitmap 30 pixels wide covers 10 units.
    const float bitmapToOutput = style.size / float(raster);
    // Breaks and advances use the unrounded em scale, so rasterPixels does not affect where lines
    // break.
    const std::vector<std::u32string> lines = splitLines(text, scale, area.size().x, style.wrap);

    const float ascent = float(impl_->ascent) * scale;
    const float descent = float(impl_->descent) * scale;
    const float lineStep = lineHeight(style.size) * style.lineSpacing;
    // The line step counts only between baselines: ascent 30, descent -8 and three lines with step
    // 44 give 38 + 88 = 126.
    const float blockHeight = ascent - descent + float(lines.size() - 1) * lineStep;
    float top = area.max.y;
    if (style.alignV == TextAlignV::Middle) top = area.center().y + blockHeight * 0.5f;
    if (style.alignV == TextAlignV::Bottom) top = area.min.y + blockHeight;

    out.lineCount = int(lines.size());
    out.bounds = {{area.max.x, top - blockHeight}, {area.min.x, top}};
    // Read once, before any glyph is fetched. If the atlas grows during this pass these go stale,
    // which the generation check in layout() detects.
    const float inverseWidth = 1.0f / float(atlas_->width);
    const float inverseHeight = 1.0f / float(atlas_->height);
    for (size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const std::u32string& line = lines[lineIndex];
        const float width = lineWidth(line, scale);
        float pen = area.min.x;
        if (style.alignH == TextAlignH::Center) pen = area.center().x - width * 0.5f;
        if (style.alignH == TextAlignH::Right) pen = area.max.x - width;
        out.bounds.min.x = std::min(out.bounds.min.x, pen);
        out.bounds.max.x = std::max(out.bounds.max.x, pen + width);
        const float baseline = top - ascent - float(lineIndex) * lineStep;
        for (size_t i = 0; i < line.size(); ++i) {
            const int index = stbtt_FindGlyphIndex(&impl_->info, int(line[i]));
            const int next =
                i + 1 < line.size() ? stbtt_FindGlyphIndex(&impl_->info, int(line[i + 1])) : 0;
            const Glyph g = glyph(index, raster);
            if (g.width > 0) {
                GlyphQuad quad;
                quad.box.min.x = pen + float(g.offsetX) * bitmapToOutput;
                quad.box.max.x = quad.box.min.x + float(g.width) * bitmapToOutput;
                // offsetY is negative above the baseline, so subtracting it raises the top:
                // baseline 100, offset -20 and factor 1 give 120.
                quad.box.max.y = baseline - float(g.offsetY) * bitmapToOutput;
                quad.box.min.y = quad.box.max.y - float(g.height) * bitmapToOutput;
                // Atlas rows run downward, so the quad's bottom edge takes the larger v.
                quad.uvMin = {float(g.atlasX) * inverseWidth,
                              float(g.atlasY + g.height) * inverseHeight};
                quad.uvMax = {float(g.atlasX + g.width) * inverseWidth,
                              float(g.atlasY) * inverseHeight};
                out.glyphs.push_back(quad);
            }
            // Also moves past glyphs without a quad, which is how spaces get their width.
            pen += advance(index, next, scale);
        }
    }
    return out;
}

}  // namespace engine
