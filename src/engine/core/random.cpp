/*
 * Maps raw 64-bit draws from one generator onto integer and float ranges by remainder, so each
 * draw advances the shared sequence and an empty integer range draws nothing.
 */
#include "engine/core/random.h"

#include <cmath>
#include <utility>

namespace engine {

int32_t Random::range(int32_t minInclusive, int32_t maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The width can exceed 32 bits signed: from -2147483648 to 2147483647 it is 4294967295.
    const uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
    return static_cast<int32_t>(int64_t(minInclusive) + int64_t(generator_() % span));
}

int64_t Random::range(int64_t minInclusive, int64_t maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Unsigned subtraction wraps to the true distance even where the signed one would overflow; -5
    // to 5 still gives 10.
    const uint64_t span = uint64_t(maxExclusive) - uint64_t(minInclusive);
    return static_cast<int64_t>(uint64_t(minInclusive) + generator_() % span);
}

float Random::range(float minInclusive, float maxInclusive) {
    if (maxInclusive < minInclusive) std::swap(minInclusive, maxInclusive);
    // 24 random bits over [0, 2^24] inclusive give every float step of [0, 1], both ends too.
    constexpr uint64_t kSteps = uint64_t(1) << 24;
    const double unit = double(generator_() % (kSteps + 1)) / double(kSteps);
    return static_cast<float>(minInclusive + (double(maxInclusive) - minInclusive) * unit);
}

}  // namespace engine
