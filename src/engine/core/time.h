#pragma once

#include <algorithm>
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
    // The clock deadlines are measured on (see Deadline): game time in a window, the wall clock
    // in a headless run.
    double deadlineClock = 0.0;

    float fixedDeltaTime() const { return kFixedDeltaTime; }
};

// A moment that waits on the world outside the game (a server's answer, a retry) run to. In a
// window it is measured in game time, as every wait; in a headless run, whose game time races
// far ahead of the wall clock, in wall time, so such a run waits for a real server as long as a
// player would while its frames (and --frames) go on. Game code does not learn which.
class Deadline {
  public:
    Deadline() = default;
    Deadline(const Time& clock, double seconds)
        : clock_(&clock), at_(clock.deadlineClock + seconds) {}
    bool passed() const { return !clock_ || clock_->deadlineClock >= at_; }
    double remainingSeconds() const {
        return clock_ ? std::max(0.0, at_ - clock_->deadlineClock) : 0.0;
    }

  private:
    const Time* clock_ = nullptr;
    double at_ = 0.0;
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
