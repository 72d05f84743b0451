/*
 * Builds the triangles that show an image, or a part of it, in its screen rectangle.
 * appendGeometry settles the colour and fill amount, then adds one quad for a full or straight
 * fill, or a fan of triangles for a radial one. Texture coordinates come from a point's place in
 * the full box, so a partial fill uncovers the picture instead of squeezing it.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Texture coordinates of point `p` of `box`: the image's top row is v = 0.
Vec2 uvAt(const Rect2& box, Vec2 p) {
    // The lower bound on the size keeps a box of zero width or height from dividing by zero.
    const Vec2 t = (p - box.min) / glm::max(box.size(), Vec2(1e-6f));
    return {t.x, 1.0f - t.y};
}

void appendPart(std::vector<UiVertex>& out, const Rect2& box, const Rect2& part,
                const Color& color) {
    appendQuad(out, part, uvAt(box, part.min), uvAt(box, part.max), color);
}

// A pie slice of the box: from the origin's edge midpoint, sweeping `amount` of a full turn.
void appendRadial(std::vector<UiVertex>& out, const Rect2& box, float amount, int32_t origin,
                  bool clockwise, const Color& color) {
    static constexpr std::array<float, 4> kStartDegrees{-90.0f, 0.0f, 90.0f, 180.0f};
    // An origin outside 0 to 3 takes the nearest valid start.
    const float start = kStartDegrees[size_t(std::clamp(origin, 0, 3))];
    const float direction = clockwise ? -1.0f : 1.0f;
    const float sweep = amount * 360.0f;

    // The box outline is straight between its corners (45° + k·90° in the unit square), so the
    // slice is exact as a fan through the corners it passes.
    std::vector<float> angles{start};
    // First corner past the start in the sweep's direction: from -90° it is -135° clockwise and
    // -45° the other way. No start angle is itself a corner.
    float corner = clockwise ? std::floor((start - 45.0f) / 90.0f) * 90.0f + 45.0f
                             : std::ceil((start - 45.0f) / 90.0f) * 90.0f + 45.0f;
    // Half a turn clockwise from the bottom gives -90, -135, -225 and -270, so three triangles.
    // The strict comparison keeps a sweep that ends on a corner from adding that corner twice.
    for (; std::abs(corner - start) < sweep; corner += direction * 90.0f)
        angles.push_back(corner);
    angles.push_back(start + direction * sweep);

    const Vec2 center = box.center();
    const Vec2 half = box.size() * 0.5f;
    auto pointAt = [&](float degrees) {
        const float radians = glm::radians(degrees);
        Vec2 d(std::cos(radians), std::sin(radians));
        // Pushes the point from the circle out to the edge of the square, so 45° lands on (1, 1).
        // The larger part is at least about 0.7, so this never divides by zero.
        d /= std::max(std::abs(d.x), std::abs(d.y));
        const Vec2 p = center + d * half;
        return UiVertex{p, uvAt(box, p), color};
    };
    const UiVertex hub{center, uvAt(box, center), color};
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        const UiVertex a = pointAt(angles[i]);
        const UiVertex b = pointAt(angles[i + 1]);
        // Counter-clockwise winding whichever way the slice sweeps.
        if (clockwise)
            out.insert(out.end(), {hub, b, a});
        else
            out.insert(out.end(), {hub, a, b});
    }
}

}  // namespace

void UiImage::appendGeometry(std::vector<UiVertex>& out, const Rect2& box,
                             const Color& tint) const {
    const Color c = color * tint;
    const float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (fillMethod == FillMethod::None || amount >= 1.0f) {
        appendPart(out, box, box, c);
        return;
    }
    if (amount <= 0.0f) return;
    Rect2 part = box;
    switch (fillMethod) {
        case FillMethod::Horizontal:
            // With x from 100 to 300 and amount 0.25, origin 1 shows 250 to 300; other origins
            // show 100 to 150.
            if (fillOrigin == 1)
                part.min.x = box.max.x - box.size().x * amount;
            else
                part.max.x = box.min.x + box.size().x * amount;
            appendPart(out, box, part, c);
            break;
        case FillMethod::Vertical:
            if (fillOrigin == 1)
                part.min.y = box.max.y - box.size().y * amount;
            else
                part.max.y = box.min.y + box.size().y * amount;
            appendPart(out, box, part, c);
            break;
        case FillMethod::Radial:
            appendRadial(out, box, amount, fillOrigin, fillClockwise, c);
            break;
        case FillMethod::None:
            break;
    }
}

ENGINE_REGISTER_COMPONENT(UiImage) {
    type.field("picture", &UiImage::picture)
        .field("color", &UiImage::color)
        .field("fillMethod", &UiImage::fillMethod)
        .field("fillAmount", &UiImage::fillAmount)
        .field("fillOrigin", &UiImage::fillOrigin)
        .field("fillClockwise", &UiImage::fillClockwise)
        .field("raycastTarget", &UiImage::raycastTarget);
}

}  // namespace engine
