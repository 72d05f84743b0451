#include "engine/ui/text.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

namespace engine {

void appendGlyphs(std::vector<UiVertex>& out, const TextLayout& layout, const Color& color) {
    out.reserve(out.size() + layout.glyphs.size() * 6);
    for (const GlyphQuad& g : layout.glyphs)
        appendQuad(out, g.box, g.uvMin, g.uvMax, color);
}

std::shared_ptr<const Image> UiText::appendGeometry(std::vector<UiVertex>& out, const Rect2& box,
                                                    Vec2 pixelsPerUnit) const {
    const std::shared_ptr<Font> f = Font::orDefault(font, engine().contentDir());
    if (!f || text.empty()) return nullptr;
    TextStyle style;
    style.size = fontSize * pixelsPerUnit.y;
    style.alignH = horizontalAlign;
    style.alignV = verticalAlign;
    style.lineSpacing = lineSpacing;
    style.wrap = wrap;
    std::vector<UiVertex> glyphs;
    appendGlyphs(glyphs, f->layout(text, style, box), color);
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
        .field("outline", &UiText::outline)
        .field("outlineColor", &UiText::outlineColor)
        .field("outlineWidth", &UiText::outlineWidth)
        .field("raycastTarget", &UiText::raycastTarget);
}

}  // namespace engine
