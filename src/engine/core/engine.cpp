#include "engine/core/engine.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

namespace engine {

namespace {
Engine* currentEngine = nullptr;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      contentDir_(options_.contentDir.empty() ? std::filesystem::path(BLASTLINE_DEFAULT_CONTENT)
                                              : options_.contentDir),
      random_(options_.seed),
      world_(*this, time_, routines_),
      routines_(time_),
      scenes_(world_) {
    assert(!currentEngine && "one engine at a time");
    currentEngine = this;
}

Engine::~Engine() {
    // Routines end first: what they hold may hand work back to a system (a download cancels its
    // request with the HTTP client).
    routines_.clear();
    while (!systems_.empty())
        systems_.pop_back();
    currentEngine = nullptr;
}

Engine& Engine::current() {
    assert(currentEngine);
    return *currentEngine;
}

void Engine::missingSystem(const char* typeName) {
    Log::error(std::string("engine: no system of type ") + typeName +
               " was installed (the app set-up installs the platform's)");
    std::abort();
}

bool Engine::exists() {
    return currentEngine != nullptr;
}

void Engine::measureDeadlinesInWallTime() {
    if (wallClockSince_) return;
    wallClockSince_ = std::chrono::steady_clock::now();
    deadlineClockAtSwitch_ = time_.deadlineClock;
}

void Engine::step(float frameSeconds) {
    Time& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = std::max(frameSeconds, 0.0f);
    t.unscaledTime += t.unscaledDeltaTime;
    const float frameDelta = std::min(t.unscaledDeltaTime, Time::kMaximumDeltaTime) * t.timeScale;
    t.time += frameDelta;
    if (wallClockSince_)
        t.deadlineClock =
            deadlineClockAtSwitch_ +
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *wallClockSince_)
                .count();
    else
        t.deadlineClock += frameDelta;
    t.smoothDeltaTime = smoother_.add(frameDelta);
    t.deltaTime = frameDelta;

    // The platform's systems come first: replies are handed to the game before this frame's
    // updates look at its state.
    for (auto& s : systems_)
        s.system->beginFrame();

    // Physics steps due: as many fixed steps as game time has moved on.
    fixedAccumulator_ += frameDelta;
    t.inFixedStep = true;
    t.deltaTime = Time::kFixedDeltaTime;
    // Tolerance keeps 0.02 s frames from losing a step to rounding.
    while (fixedAccumulator_ + 1e-9 >= Time::kFixedDeltaTime) {
        fixedAccumulator_ -= Time::kFixedDeltaTime;
        t.fixedTime += Time::kFixedDeltaTime;
        world_.runFixedUpdate();
        for (auto& s : systems_)
            s.system->fixedStep(Time::kFixedDeltaTime);
    }
    t.inFixedStep = false;
    t.deltaTime = frameDelta;

    world_.runUpdate();
    routines_.resumeDue(t.frameCount, t.time);
    world_.runLateUpdate();
    for (auto& s : systems_)
        s.system->afterLateUpdate();

    world_.processDestroys(t.time);
    scenes_.processPending();
    for (auto& s : systems_)
        s.system->endFrame();
}

}  // namespace engine
