/*
 * Turns a label into glyph triangles in screen pixels. appendGeometry converts the style from
 * canvas units, has the font lay the text out, repeats that at smaller sizes if the text must
 * shrink, and hands back the atlas that the triangles sample.
 */
#include "engine/ui/text.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <algorithm>

namespace engine {

void appendGlyphs(std::vector<UiVertex>& out, const TextLayout& layout, const Color& color) {
    out.reserve(out.size() + layout.glyphs.size() * 6);
    for (const GlyphQuad& g : layout.glyphs)
        appendQuad(out, g.box, g.uvMin, g.uvMax, color);
}

std::shared_ptr<const Image> UiText::appendGeometry(std::vector<UiVertex>& out, const Rect2& box,
                                                    Vec2 pixelsPerUnit) const {
    const std::shared_ptr<Font> f = Font::orDefault(font, engine().contentDir());
    // An empty text also returns null, and `out` is left untouched.
    if (!f || text.empty()) return nullptr;
    TextStyle style;
    style.size = fontSize * pixelsPerUnit.y;
    style.alignH = horizontalAlign;
    style.alignV = verticalAlign;
    style.lineSpacing = lineSpacing;
    style.wrap = wrap;
    TextLayout layout = f->layout(text, style, box);
    // Shrinking may rewrap a wrapped text, so a few passes close in on the size that fits.
    for (int pass = 0; shrinkToFit && pass < 4; ++pass) {
        const Vec2 used = layout.bounds.size();
        const Vec2 room = box.size();
        const float fit = std::min(used.x > room.x ? room.x / used.x : 1.0f,
                                   used.y > room.y ? room.y / used.y : 1.0f);
        // An overflow of about 0.1% or less counts as fitting.
        if (fit >= 0.999f || used.x <= 0.0f || used.y <= 0.0f) break;
        style.size *= fit * 0.98f;
        layout = f->layout(text, style, box);
    }
    // Glyphs are gathered apart from `out` because the outline is made from them yet has to come
    // before them, or it would cover them.
    std::vector<UiVertex> glyphs;
    appendGlyphs(glyphs, layout, color);
    if (outline) appendOutline(out, glyphs, outlineColor, outlineWidth * pixelsPerUnit);
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    return f->atlas();
}

ENGINE_REGISTER_COMPONENT(UiText) {
    type.field("text", &UiText::text)
        .field("font", &UiText::font)
        .field("fontSize", &UiText::fontSize)
        .field("color", &UiText::color)
        .field("horizontalAlign", &UiText::horizontalAlign)
        .field("verticalAlign", &UiText::verticalAlign)
        .field("lineSpacing", &UiText::lineSpacing)
        .field("wrap", &UiText::wrap)
        .field("shrinkToFit", &UiText::shrinkToFit)
        .field("outline", &UiText::outline)
        .field("outlineColor", &UiText::outlineColor)
        .field("outlineWidth", &UiText::outlineWidth)
        .field("raycastTarget", &UiText::raycastTarget);
}

}  // namespace engine
