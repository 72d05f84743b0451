#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;

// Rotation from Euler angles in degrees, applied about Z, then X, then Y.
Quat eulerToQuat(const Vec3& degrees);
// Euler angles in degrees (each in [0, 360)) of a rotation, inverse of eulerToQuat.
Vec3 quatToEuler(const Quat& rotation);

// Float-to-integer conversion used throughout the game: nearest, halves to even, saturating.
inline int32_t roundToInt(float value) {
    const float rounded = std::nearbyint(value);
    // Beyond the 32-bit range (and NaN) the conversion would be undefined: saturate instead.
    if (std::isnan(rounded)) return 0;
    if (rounded >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (rounded < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// `value` clamped to the 32-bit range: counters and balances stop at their limits rather than
// wrap into negative numbers.
inline int32_t saturateToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// `current` moved towards `target` by at most `maxDistanceDelta`, never past it.
inline Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDistanceDelta) {
    const Vec3 toTarget = target - current;
    const float distance = glm::length(toTarget);
    if (distance <= maxDistanceDelta || distance == 0.0f) return target;
    return current + toTarget / distance * maxDistanceDelta;
}

inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

}  // namespace engine
