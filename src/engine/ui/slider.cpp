/*
 * Keeps a number within a range and passes its relative position to an image's fill amount.
 */
#include "engine/ui/slider.h"

#include "engine/content/registry.h"

#include <algorithm>

namespace engine {

float UiSlider::constrained(float v) const {
    // Sorting the bounds lets minValue exceed maxValue: in a range from 10 to 0, the value 2.5
    // normalizes to 0.75.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    return wholeNumbers ? float(roundToInt(v)) : v;
}

void UiSlider::setValue(float v) {
    value = constrained(v);
}

float UiSlider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    // Rounding can pass a fractional bound, as 2.6 becomes 3 in a range ending at 2.6, so the
    // ratio is clamped again.
    return std::clamp((constrained(value) - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void UiSlider::applyFill() const {
    if (UiImage* image = fill.get()) image->fillAmount = normalizedValue();
}

ENGINE_REGISTER_COMPONENT(UiSlider) {
    type.field("value", &UiSlider::value)
        .field("minValue", &UiSlider::minValue)
        .field("maxValue", &UiSlider::maxValue)
        .field("wholeNumbers", &UiSlider::wholeNumbers)
        .field("fill", &UiSlider::fill);
}

}  // namespace engine
