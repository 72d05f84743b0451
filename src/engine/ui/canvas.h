#pragma once

#include "engine/content/registry.h"
#include "engine/core/component.h"

#include <array>

namespace engine {

// How a canvas maps its reference resolution onto the screen.
//   Expand: the whole reference area stays on screen (scale = the smaller of the width and height
//     ratios). A portrait phone taller than 9:16 scales by width and gives stretched elements the
//     extra height; a window wider than 9:16 scales by height and gains width.
//   MatchWidthOrHeight: scale blends the width ratio (match 0) and the height ratio (match 1)
//     logarithmically.
enum class CanvasScaleMode { Expand, MatchWidthOrHeight };
template <>
struct EnumNames<CanvasScaleMode> {
    static constexpr std::array names{"Expand", "MatchWidthOrHeight"};
};

// The root of a user interface drawn over the scene. Its descendants with a UiRect are laid out
// in canvas units inside a rectangle covering the screen.
class UiCanvas : public Component {
    ENGINE_COMPONENT(UiCanvas)
  public:
    Vec2 referenceResolution{1080.0f, 1920.0f};
    CanvasScaleMode scaleMode = CanvasScaleMode::Expand;
    float match = 0.0f;
    // Canvases draw in ascending order, equal orders in scene order; later ones are on top.
    int32_t sortOrder = 0;

    // Screen pixels per canvas unit on a screen of this size.
    float scaleFor(Vec2 screenSize) const;
    // The canvas rectangle's size in canvas units.
    Vec2 sizeFor(Vec2 screenSize) const { return screenSize / scaleFor(screenSize); }
};

}  // namespace engine
