#pragma once

#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/scenes.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

#include <cassert>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace engine {

class Engine;

// A part of the engine: one that takes part in the frame (input, physics, animation, drawing),
// or a platform service the app set-up installs (the store, the HTTP client). Hooks run in
// registration order. A system belongs to the engine it is registered with (or was
// built for) and reaches the world, clock and other systems through engine() only.
class EngineSystem {
  public:
    EngineSystem() = default;
    virtual ~EngineSystem() = default;

    // The engine this system runs in: the one it was built for or else registered with
    // (Engine::addSystem), so not before then.
    Engine& engine() const {
        assert(engine_ && "a system reaches its engine once registered");
        return *engine_;
    }

    // Start of the frame, before anything else (input).
    virtual void beginFrame() {}
    // One physics step, after the components' per-step updates.
    virtual void fixedStep(float /*dt*/) {}
    // After the late updates (animation).
    virtual void afterLateUpdate() {}
    // After end-of-frame destroys and the scene switch (drawing).
    virtual void endFrame() {}

  protected:
    // For a system that needs its engine before registration; it must be registered there.
    explicit EngineSystem(Engine& engine) : engine_(&engine) {}
    // Once registered, before the first frame hook.
    virtual void onRegistered() {}

  private:
    friend class Engine;
    Engine* engine_ = nullptr;
};

struct EngineOptions {
    uint64_t seed = 0x5eed;
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;
};

// The running game: objects, routines, clock, random source, scenes and the systems installed
// into it (the app set-up adds the store, the HTTP client and the platform services; the
// presentation adds input, UI and drawing). One engine exists at a time. Components reach it
// through Component::engine() and systems through EngineSystem::engine(); Engine::current() is
// for the few static lookups the game's design asks for.
class Engine {
  public:
    explicit Engine(EngineOptions options = {});
    // Ends the routines, then removes the systems, last registered first, so each outlives those
    // that use it.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The one process-wide route to the engine, for the game's static lookups; the engine's own
    // systems and components never use it.
    static Engine& current();
    static bool exists();

    World& world() { return world_; }
    RoutineScheduler& routines() { return routines_; }
    Time& time() { return time_; }
    // A deadline `seconds` from now (game time in a window, wall time headless).
    Deadline deadlineIn(double seconds) const { return Deadline(time_, seconds); }
    // From now on deadlines count wall time: the headless loop, whose game time runs ahead.
    void measureDeadlinesInWallTime();
    Random& random() { return random_; }
    SceneManager& scenes() { return scenes_; }
    const EngineOptions& options() const { return options_; }
    // options().contentDir, or the shipped content when that is empty.
    const std::filesystem::path& contentDir() const { return contentDir_; }
    template <typename S>
    S* addSystem(std::unique_ptr<S> system) {
        S* raw = system.get();
        EngineSystem& base = *raw;
        assert((!base.engine_ || base.engine_ == this) && "a system built for another engine");
        base.engine_ = this;
        systems_.push_back({std::type_index(typeid(S)), std::move(system)});
        base.onRegistered();
        return raw;
    }
    // The system registered as S (the type addSystem was given), or null.
    template <typename S>
    S* system() const {
        for (auto& entry : systems_)
            if (entry.type == std::type_index(typeid(S)))
                return static_cast<S*>(entry.system.get());
        return nullptr;
    }
    // The system registered as S, which must be there (one the app set-up installs); without
    // it the process ends naming the type.
    template <typename S>
    S& get() const {
        S* found = system<S>();
        if (!found) missingSystem(typeid(S).name());
        return *found;
    }

    // Runs one frame that took `frameSeconds` of real time:
    // input, physics steps due, updates, routines, late updates, animation, end-of-frame
    // destroys and scene switch, drawing.
    void step(float frameSeconds);

    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

  private:
    [[noreturn]] static void missingSystem(const char* typeName);

    struct SystemEntry {
        std::type_index type;
        std::unique_ptr<EngineSystem> system;
    };

    EngineOptions options_;
    std::filesystem::path contentDir_;
    Time time_;
    // Set while deadlines count wall time: when that began, and the deadline clock then.
    std::optional<std::chrono::steady_clock::time_point> wallClockSince_;
    double deadlineClockAtSwitch_ = 0.0;
    FrameTimeSmoother smoother_;
    double fixedAccumulator_ = 0.0;
    Random random_;
    World world_;
    RoutineScheduler routines_;
    SceneManager scenes_;
    std::vector<SystemEntry> systems_;
    bool quitRequested_ = false;
};

}  // namespace engine
