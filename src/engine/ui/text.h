#pragma once

#include "engine/core/component.h"
#include "engine/ui/font.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// A text label filling the element's rectangle.
class UiText : public Component {
    ENGINE_COMPONENT(UiText)
  public:
    std::string text;            // UTF-8
    std::shared_ptr<Font> font;  // null: the engine content's default font
    float fontSize = 40.0f;      // em size in canvas units
    Color color{1.0f};
    TextAlignH horizontalAlign = TextAlignH::Center;
    TextAlignV verticalAlign = TextAlignV::Middle;
    float lineSpacing = 1.0f;
    bool wrap = false;  // break lines at spaces to fit the rectangle's width
    // A text too wide or too tall for the rectangle is drawn smaller until it fits (balances,
    // names and labels whose length the layout cannot know).
    bool shrinkToFit = false;
    bool outline = false;
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 3.0f;  // canvas units
    bool raycastTarget = false;

    // Glyph triangles for `box` (screen pixels) with `pixelsPerUnit` screen pixels per canvas
    // unit, outline first. Returns the atlas they sample, or null when there is no font.
    std::shared_ptr<const Image> appendGeometry(std::vector<UiVertex>& out, const Rect2& box,
                                                Vec2 pixelsPerUnit) const;
};

// Glyph quads of a layout as triangles in `color`.
void appendGlyphs(std::vector<UiVertex>& out, const TextLayout& layout, const Color& color);

}  // namespace engine
