#pragma once

#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/ui/draw.h"
#include "engine/ui/geometry.h"

#include <array>
#include <memory>
#include <vector>

namespace engine {

// How much of an image shows: all of it, or the part given by the fill amount.
enum class FillMethod { None, Horizontal, Vertical, Radial };
template <>
struct EnumNames<FillMethod> {
    static constexpr std::array names{"None", "Horizontal", "Vertical", "Radial"};
};

// A picture or a plain colour filling the element's rectangle.
class UiImage : public Component {
    ENGINE_COMPONENT(UiImage)
  public:
    std::shared_ptr<Image> picture;  // null: plain colour
    Color color{1.0f};
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.0f;  // 0 to 1
    // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial: 0 bottom, 1 right, 2 top, 3 left.
    int32_t fillOrigin = 0;
    bool fillClockwise = true;  // radial only
    // Catches the pointer: a press on it does not reach what lies beneath, even when nothing on
    // it reacts to presses.
    bool raycastTarget = true;

    // Triangles covering `box` (screen pixels) as far as the fill shows, in colour × `tint`.
    void appendGeometry(std::vector<UiVertex>& out, const Rect2& box, const Color& tint) const;
};

}  // namespace engine
