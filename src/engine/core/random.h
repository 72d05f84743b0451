#pragma once

#include <cstdint>
#include <random>

namespace engine {

// The game's seedable random source.
class Random {
  public:
    explicit Random(uint64_t seed = 0x5eed) : generator_(seed) {}
    void seed(uint64_t seed) { generator_.seed(seed); }

    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int32_t range(int32_t minInclusive, int32_t maxExclusive);
    int64_t range(int64_t minInclusive, int64_t maxExclusive);
    // Float in [minInclusive, maxInclusive] (either order).
    float range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    float value() { return range(0.0f, 1.0f); }

  private:
    std::mt19937_64 generator_;
};

}  // namespace engine
