/*
 * Averages a ring of ten samples through a running sum; before it fills, only the samples present
 * count, so 0.01 then 0.03 gives 0.02.
 */
#include "engine/core/time.h"

namespace engine {

float FrameTimeSmoother::add(float deltaTime) {
    if (count_ == kWindow) {
        sum_ -= samples_[static_cast<size_t>(next_)];
    } else {
        ++count_;
    }
    samples_[static_cast<size_t>(next_)] = deltaTime;
    sum_ += deltaTime;
    next_ = (next_ + 1) % kWindow;
    return sum_ / static_cast<float>(count_);
}

}  // namespace engine
