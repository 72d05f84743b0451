#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

// The frame clock. Game time runs at `timeScale`; during physics steps `deltaTime` is the fixed
// step, as per-step code expects.
struct Time {
    static constexpr float kFixedDeltaTime = 0.02f;
    // A frame longer than this is treated as this long, so a stall does not trigger a burst of
    // physics steps.
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float timeScale = 1.0f;
    double time = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    int64_t frameCount = 0;
    // Frames per second the windowed loop aims for; -1 leaves it to vsync.
    int targetFrameRate = -1;
    bool inFixedStep = false;

    float fixedDeltaTime() const { return kFixedDeltaTime; }
};

// Running average of the last frames' scaled frame times.
class FrameTimeSmoother {
  public:
    float add(float deltaTime);

  private:
    static constexpr int kWindow = 10;
    std::array<float, kWindow> samples_{};
    int count_ = 0;
    int next_ = 0;
    float sum_ = 0.0f;
};

}  // namespace engine
