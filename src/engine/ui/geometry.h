#pragma once

#include "engine/core/math.h"
#include "engine/ui/draw.h"

#include <span>
#include <vector>

namespace engine {

// An axis-aligned rectangle, y up.
struct Rect2 {
    Vec2 min{0.0f};
    Vec2 max{0.0f};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    Rect2 intersect(const Rect2& other) const {
        return {glm::max(min, other.min),
                glm::max(glm::max(min, other.min), glm::min(max, other.max))};
    }
};

// Scale then offset: how an element's local units map to screen pixels (no rotation).
struct Affine2 {
    Vec2 scale{1.0f};
    Vec2 offset{0.0f};
    Vec2 apply(Vec2 p) const { return p * scale + offset; }
    // Corners sorted again, so a mirroring scale still gives min <= max.
    Rect2 apply(const Rect2& r) const {
        const Vec2 a = apply(r.min), b = apply(r.max);
        return {glm::min(a, b), glm::max(a, b)};
    }
    // This mapping applied after `inner`.
    Affine2 after(const Affine2& inner) const {
        return {inner.scale * scale, inner.offset * scale + offset};
    }
};

// Two counter-clockwise triangles (as seen with y up) covering `box`.
void appendQuad(std::vector<UiVertex>& out, const Rect2& box, Vec2 uvMin, Vec2 uvMax,
                const Color& color);

// Copies of `shape` shifted in eight directions by `distance`, in `color` (its alpha scaled by
// each vertex's own alpha). Drawn before the shape itself they outline it. `shape` must not be
// part of `out`.
void appendOutline(std::vector<UiVertex>& out, std::span<const UiVertex> shape, const Color& color,
                   Vec2 distance);

}  // namespace engine
