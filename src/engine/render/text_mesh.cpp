/*
 * Turns a text and its style into triangles in the object's local plane, cached until something
 * that shapes them changes. vertices and meshVersion both go through refresh, which compares a
 * snapshot of the fields and the font's atlas generation with the one taken at the last build. The
 * cache is mutable, so these const calls may do the layout work.
 */
#include "engine/render/text_mesh.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/ui/text.h"

namespace engine {

// A field that affects the triangles must be listed here and in Shape, or changing it would leave
// the old mesh in use.
TextMesh::Shape TextMesh::currentShape(const Font* f) const {
    return {text,
            f,
            f ? f->atlasGeneration() : 0u,
            fontSize,
            color,
            horizontalAlign,
            verticalAlign,
            areaSize,
            lineSpacing,
            outline,
            outlineColor,
            outlineWidth};
}

void TextMesh::refresh() const {
    const std::shared_ptr<Font> f = Font::orDefault(font, engine().contentDir());
    if (hasBuilt_ && built_ == currentShape(f.get())) return;

    vertices_.clear();
    if (f && !text.empty()) {
        TextStyle style;
        style.size = fontSize;
        style.rasterPixels = kRasterPixels;
        style.alignH = horizontalAlign;
        style.alignV = verticalAlign;
        style.lineSpacing = lineSpacing;
        // Centred on the origin: an areaSize of (4, 2) spans (-2, -1) to (2, 1).
        const Rect2 area{-areaSize * 0.5f, areaSize * 0.5f};
        std::vector<UiVertex> glyphs;
        appendGlyphs(glyphs, f->layout(text, style, area), color);
        // The outline goes into vertices_ before the glyphs, so that the letters are drawn over
        // it.
        if (outline) appendOutline(vertices_, glyphs, outlineColor, Vec2(outlineWidth));
        vertices_.insert(vertices_.end(), glyphs.begin(), glyphs.end());
    }
    // Laying out may have added glyphs and moved the atlas on: record the state it left.
    built_ = currentShape(f.get());
    hasBuilt_ = true;
    ++meshVersion_;
}

const std::vector<UiVertex>& TextMesh::vertices() const {
    refresh();
    return vertices_;
}

std::shared_ptr<const Image> TextMesh::atlas() const {
    const std::shared_ptr<Font> f = Font::orDefault(font, engine().contentDir());
    return f ? f->atlas() : nullptr;
}

uint64_t TextMesh::meshVersion() const {
    refresh();
    return meshVersion_;
}

ENGINE_REGISTER_COMPONENT(TextMesh) {
    type.field("text", &TextMesh::text)
        .field("font", &TextMesh::font)
        .field("fontSize", &TextMesh::fontSize)
        .field("color", &TextMesh::color)
        .field("horizontalAlign", &TextMesh::horizontalAlign)
        .field("verticalAlign", &TextMesh::verticalAlign)
        .field("areaSize", &TextMesh::areaSize)
        .field("lineSpacing", &TextMesh::lineSpacing)
        .field("outline", &TextMesh::outline)
        .field("outlineColor", &TextMesh::outlineColor)
        .field("outlineWidth", &TextMesh::outlineWidth);
}

}  // namespace engine
