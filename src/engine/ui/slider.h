#pragma once

#include "engine/core/component.h"
#include "engine/ui/image.h"

namespace engine {

// A value between minValue and maxValue shown as the fill amount of its fill image (give that
// image a fill method, usually Horizontal).
class UiSlider : public Component {
    ENGINE_COMPONENT(UiSlider)
  public:
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Ref<UiImage> fill;

    // Stores `v` clamped to the range and, with wholeNumbers, rounded (halves to even).
    void setValue(float v);
    // Where the value lies in the range, 0 to 1 (0 for an empty range).
    float normalizedValue() const;
    // Shows the value on the fill image; the UI does this every frame before drawing.
    void applyFill() const;

  private:
    float constrained(float v) const;
};

}  // namespace engine
