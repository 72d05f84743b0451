#pragma once

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Input;

// Something that moves the primary pointer of `engine` (its Input) in place of a finger, asked
// once at the start of every frame (after the window's events) with the unscaled time since the
// start.
class PointerDriver {
  public:
    virtual ~PointerDriver() = default;
    virtual void drive(Engine& engine, double time) = 0;
};

// Timed pointer events replayed in place of a finger, for tests and demos. The file is a JSON
// array of {"t": seconds, "type": "down" | "move" | "up", "x": fraction, "y": fraction}; t is
// unscaled time since the start, x and y are fractions of the screen from its top-left corner.
class InputScript : public PointerDriver {
  public:
    enum class Kind { Down, Move, Up };
    struct Event {
        double time = 0.0;
        Kind kind = Kind::Move;
        Vec2 fraction{0.0f};  // from the top-left corner
    };

    // Null with `error` naming the file, the event index and what is wrong.
    static std::optional<InputScript> load(const std::filesystem::path& file, std::string& error);
    // `error` gets "/INDEX/KEY: reason".
    static std::optional<InputScript> parse(const Json& json, std::string& error);

    // Applies to `input`, in time order, every event due by `time` not applied yet.
    void applyDue(Input& input, double time);
    void drive(Engine& engine, double time) override;
    bool finished() const { return next_ == events_.size(); }
    const std::vector<Event>& events() const { return events_; }

  private:
    std::vector<Event> events_;  // sorted by time, file order among equal times
    size_t next_ = 0;
};

// Writes the engine's Input at the start of every frame: last frame's edges are cleared, then the
// window's pending events (when there is a window) are applied and the driver (a script, a bot)
// is asked. Registered after the Input it writes. With a clock scene the driver's clock starts at
// the first frame of that scene (it is asked nothing before), so a script for the level plays
// the same after a splash of any length.
class PointerInputSystem : public EngineSystem {
  public:
    explicit PointerInputSystem(std::function<void(Input&)> pollWindow = {},
                                std::shared_ptr<PointerDriver> driver = nullptr,
                                std::string clockScene = {});
    void beginFrame() override;

    // Whether the clock runs: from the start, or since the clock scene first became active.
    bool clockStarted() const { return clockStart_.has_value(); }

  private:
    std::function<void(Input&)> pollWindow_;
    std::shared_ptr<PointerDriver> driver_;
    std::string clockScene_;
    std::optional<double> clockStart_;
};

}  // namespace engine
