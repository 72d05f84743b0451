/*
 * Parses timed pointer events from JSON and replays them into the engine's Input as the clock
 * reaches them. One bad event refuses the whole script, and each caller puts its part of the
 * location in front of the error text. Every frame the window is polled before the driver is
 * asked, so the driver's pointer state lands on top of the window's.
 */
#include "engine/input/input_script.h"

#include "engine/content/json_file.h"
#include "engine/input/input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool readNumber(const Json& event, const char* key, double low, double high, double& out,
                std::string& error) {
    auto it = event.find(key);
    if (it == event.end()) {
        error = fmt::format("/{}: missing", key);
        return false;
    }
    if (!it->is_number()) {
        error = fmt::format("/{}: expected number, got {}", key, jsonKindName(*it));
        return false;
    }
    // Stored before the range check, so `out` can hold a refused value when this returns false.
    out = it->get<double>();
    if (!std::isfinite(out) || out < low || out > high) {
        error = fmt::format("/{}: {} is outside [{}, {}]", key, out, low, high);
        return false;
    }
    return true;
}

bool readEvent(const Json& json, InputScript::Event& event, std::string& error) {
    if (!json.is_object()) {
        // Starts with a colon because parse puts the index in front, giving "/2: expected object,
        // ..." for the third event.
        error = ": expected object, got " + jsonKindName(json);
        return false;
    }
    // Checked before the required keys, so a misspelt key is reported as unknown rather than as a
    // missing one.
    for (auto& [key, value] : json.items())
        if (key != "t" && key != "type" && key != "x" && key != "y") {
            error = fmt::format("/{}: unknown key (t, type, x, y)", key);
            return false;
        }
    double t = 0, x = 0, y = 0;
    if (!readNumber(json, "t", 0.0, 1e9, t, error)) return false;
    auto type = json.find("type");
    if (type == json.end()) {
        error = "/type: missing";
        return false;
    }
    const std::string name = type->is_string() ? type->get<std::string>() : type->dump();
    if (name == "down") {
        event.kind = InputScript::Kind::Down;
    } else if (name == "move") {
        event.kind = InputScript::Kind::Move;
    } else if (name == "up") {
        event.kind = InputScript::Kind::Up;
    } else {
        error = fmt::format("/type: expected \"down\", \"move\" or \"up\", got {}", type->dump());
        return false;
    }
    if (!readNumber(json, "x", 0.0, 1.0, x, error) || !readNumber(json, "y", 0.0, 1.0, y, error))
        return false;
    event.time = t;
    event.fraction = Vec2(float(x), float(y));
    return true;
}

}  // namespace

std::optional<InputScript> InputScript::parse(const Json& json, std::string& error) {
    if (!json.is_array()) {
        error = "expected an array of pointer events, got " + jsonKindName(json);
        return std::nullopt;
    }
    InputScript script;
    for (size_t i = 0; i < json.size(); ++i) {
        Event event;
        if (!readEvent(json[i], event, error)) {
            error = fmt::format("/{}{}", i, error);
            return std::nullopt;
        }
        script.events_.push_back(event);
    }
    // applyDue stops at the first event not yet due, so it needs time order; stability keeps a
    // down ahead of an up written after it with the same t.
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    return script;
}

std::optional<InputScript> InputScript::load(const std::filesystem::path& file,
                                             std::string& error) {
    Json json;
    if (!readJsonFile(file, json, error)) return std::nullopt;
    auto script = parse(json, error);
    if (!script) error = fmt::format("{}: {}", file.string(), error);
    return script;
}

void InputScript::drive(Engine& engine, double time) {
    applyDue(engine.get<Input>(), time);
}

void InputScript::applyDue(Input& input, double time) {
    // The clock adds up frame times; the tolerance keeps an event at t = 1 in the 60th frame
    // of 1/60 s.
    constexpr double kTolerance = 1e-6;
    // next_ persists between calls, so each event is applied once, and a long frame applies all it
    // has passed.
    for (; next_ < events_.size() && events_[next_].time <= time + kTolerance; ++next_) {
        const Event& e = events_[next_];
        // Flips y to Input's bottom-left origin: fraction (0.5, 0.25) on a 540×960 screen becomes
        // pixel (270, 720).
        const Vec2 pixels = Vec2(e.fraction.x, 1.0f - e.fraction.y) * input.screenSize();
        // A move repeats the current held state, so it drags or hovers without causing an edge.
        const bool pressed = e.kind == Kind::Down || (e.kind == Kind::Move && input.pointerHeld());
        input.applyPointer(pressed, pixels);
    }
}

PointerInputSystem::PointerInputSystem(std::function<void(Input&)> pollWindow,
                                       std::shared_ptr<PointerDriver> driver,
                                       std::string clockScene)
    : pollWindow_(std::move(pollWindow)),
      driver_(std::move(driver)),
      clockScene_(std::move(clockScene)) {
    if (clockScene_.empty()) clockStart_ = 0.0;
}

void PointerInputSystem::beginFrame() {
    Input& input = engine().get<Input>();
    // Must precede the poll, or the edges it sets would be wiped.
    input.clearEdges();
    if (pollWindow_) pollWindow_(input);
    const Time& time = engine().time();
    // The scene's first frame reads one frame time, as the first frame of a run does.
    if (!clockStart_ && engine().scenes().activeSceneName() == clockScene_)
        clockStart_ = time.unscaledTime - time.unscaledDeltaTime;
    // With a clock scene first seen at 3.0 s in a 0.02 s frame, the start is 2.98 and the driver
    // gets 0.02.
    if (driver_ && clockStart_) driver_->drive(engine(), time.unscaledTime - *clockStart_);
}

}  // namespace engine
