/*
 * Turns rectangles into plain triangle lists, six vertices a quad, appended to a list the caller
 * owns.
 */
#include "engine/ui/geometry.h"

#include <array>

namespace engine {

void appendQuad(std::vector<UiVertex>& out, const Rect2& box, Vec2 uvMin, Vec2 uvMax,
                const Color& color) {
    const UiVertex bottomLeft{box.min, uvMin, color};
    const UiVertex bottomRight{{box.max.x, box.min.y}, {uvMax.x, uvMin.y}, color};
    const UiVertex topRight{box.max, uvMax, color};
    const UiVertex topLeft{{box.min.x, box.max.y}, {uvMin.x, uvMax.y}, color};
    out.insert(out.end(), {bottomLeft, bottomRight, topRight, bottomLeft, topRight, topLeft});
}

void appendOutline(std::vector<UiVertex>& out, std::span<const UiVertex> shape, const Color& color,
                   Vec2 distance) {
    // The centre is left out. Diagonal copies move the full distance on both axes, so they land
    // farther out than the straight ones.
    static constexpr std::array<Vec2, 8> kDirections{
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    // One reservation covers all eight copies: a quad of 6 vertices adds 48.
    out.reserve(out.size() + shape.size() * kDirections.size());
    for (Vec2 direction : kDirections)
        for (const UiVertex& v : shape)
            out.push_back(
                {v.position + direction * distance, v.uv, Color(Vec3(color), color.a * v.color.a)});
}

}  // namespace engine
