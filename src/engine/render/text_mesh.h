#pragma once

#include "engine/core/component.h"
#include "engine/ui/draw.h"
#include "engine/ui/font.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// Text standing in the 3D scene (gate labels, counts). Its glyphs lie in the object's local
// x/y plane (x right, y up, z = 0), readable from a camera looking along +Z, and are laid out in
// an area of `areaSize` centred on the object's origin (zero size: aligned about the origin).
// The triangles are counter-clockwise seen from that camera, and are rebuilt only when a field
// that shapes them changes.
class TextMesh : public Component {
    ENGINE_COMPONENT(TextMesh)
  public:
    std::string text;            // UTF-8
    std::shared_ptr<Font> font;  // null: the engine content's default font
    float fontSize = 1.0f;       // em size in world units
    Color color{1.0f};
    TextAlignH horizontalAlign = TextAlignH::Center;
    TextAlignV verticalAlign = TextAlignV::Middle;
    Vec2 areaSize{0.0f};
    float lineSpacing = 1.0f;
    bool outline = false;
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    float outlineWidth = 0.04f;  // world units

    // Triangles in local space (position.x, position.y; z = 0), outline first, texturing from
    // atlas(). Empty when there is nothing to show.
    const std::vector<UiVertex>& vertices() const;
    // The atlas the vertices sample; null when there is no font.
    std::shared_ptr<const Image> atlas() const;
    // Changes whenever vertices() gives different triangles, so GPU copies can be kept.
    uint64_t meshVersion() const;

    // Glyph bitmaps are rasterised at this em size in pixels and scaled to fontSize.
    static constexpr float kRasterPixels = 64.0f;

  private:
    struct Shape {
        std::string text;
        const Font* font = nullptr;
        uint32_t atlasGeneration = 0;
        float fontSize = 0.0f;
        Color color{0.0f};
        TextAlignH horizontalAlign = TextAlignH::Left;
        TextAlignV verticalAlign = TextAlignV::Top;
        Vec2 areaSize{0.0f};
        float lineSpacing = 0.0f;
        bool outline = false;
        Color outlineColor{0.0f};
        float outlineWidth = 0.0f;
        bool operator==(const Shape&) const = default;
    };
    Shape currentShape(const Font* f) const;
    void refresh() const;

    mutable Shape built_;
    mutable bool hasBuilt_ = false;
    mutable std::vector<UiVertex> vertices_;
    mutable uint64_t meshVersion_ = 0;
};

}  // namespace engine
