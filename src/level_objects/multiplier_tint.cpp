/*
 * Derives a colour from the multiplier of the FinishBridge on the same object and gives it to the
 * mesh renderer. The multiplier becomes a share from 0 to 1, the share becomes a hue between the
 * two end hues, and fromHsv turns that hue into RGB. If either component is absent, nothing is
 * tinted.
 */
#include "level_objects/multiplier_tint.h"

#include "engine/content/registry.h"
#include "engine/render/mesh_renderer.h"
#include "level_objects/finish_bridge.h"

#include <algorithm>
#include <cmath>

ENGINE_REGISTER_COMPONENT(MultiplierTint) {
    type.field("lowMultiply", &MultiplierTint::lowMultiply)
        .field("highMultiply", &MultiplierTint::highMultiply)
        .field("lowHue", &MultiplierTint::lowHue)
        .field("highHue", &MultiplierTint::highHue)
        .field("saturation", &MultiplierTint::saturation)
        .field("value", &MultiplierTint::value);
}

namespace {

engine::Color fromHsv(float hue, float saturation, float value) {
    // Wraps the hue round the wheel, so a negative one works: -0.15 becomes 0.85.
    hue -= std::floor(hue);
    const float h = hue * 6.0f;
    const float f = h - std::floor(h);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    // The whole part of h picks one of six sectors and f is the position inside it: hue 0.85 gives
    // h 5.1, so sector 5 with f 0.1. The remainder sends a hue that rounded up to 1 back to sector
    // 0.
    switch (int(h) % 6) {
        case 0:
            return {value, t, p, 1.0f};
        case 1:
            return {q, value, p, 1.0f};
        case 2:
            return {p, value, t, 1.0f};
        case 3:
            return {p, q, value, 1.0f};
        case 4:
            return {t, p, value, 1.0f};
        default:
            return {value, p, q, 1.0f};
    }
}

}  // namespace

void MultiplierTint::onCreate() {
    const FinishBridge* bridge = gameObject().getComponent<FinishBridge>();
    auto* renderer = gameObject().getComponent<engine::MeshRenderer>();
    if (!bridge || !renderer) return;
    const float span = highMultiply - lowMultiply;
    // With the defaults a multiplier of 5 gives (5 - 2) / 6 = 0.5 and a hue of 0.33 - 0.48 * 0.5 =
    // 0.09. An empty or reversed span takes the low hue instead of dividing by it.
    const float share =
        span > 0.0f ? std::clamp((bridge->multiply - lowMultiply) / span, 0.0f, 1.0f) : 0.0f;
    renderer->setColor(fromHsv(lowHue + (highHue - lowHue) * share, saturation, value));
}
