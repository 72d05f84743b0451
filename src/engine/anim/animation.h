#pragma once

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Keyframed motion of transforms below an animator, read from content:
//   { "length": 1.0, "loop": true,
//     "tracks": [ { "path": "Arm/Hand", "property": "rotation", "interpolation": "linear",
//                   "keys": [[0, 0, 0, 0], [0.5, 45, 0, 0]] } ],
//     "events": [ { "time": 1.0, "operation": "OnThrowFinished" } ] }
// "path" is relative to the animator's object ("" is the object itself); rotations are Euler
// degrees, interpolated per angle.
class AnimationClip {
  public:
    enum class Property { Position, Rotation, Scale };
    enum class Interpolation { Linear, Step };
    struct Key {
        float time;
        Vec3 value;
    };
    struct Track {
        std::string path;
        Property property = Property::Position;
        Interpolation interpolation = Interpolation::Linear;
        std::vector<Key> keys;  // sorted by time, at least one

        Vec3 sample(float time) const;
    };
    struct Event {
        float time;
        std::string operation;
    };

    static std::shared_ptr<AnimationClip> load(const std::filesystem::path& file,
                                               std::string& error);
    // The clip described by `json`, or null with `error` naming the JSON path and the reason.
    static std::shared_ptr<AnimationClip> parse(const Json& json, std::string& error);
    // JSON Schema of a clip file.
    static Json schema();

    float length = 1.0f;
    bool loop = false;
    std::vector<Track> tracks;
    std::vector<Event> events;  // sorted by time
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
};

// Content form of a state: { "name": "run", "clip": "animations/enemy_run.json" }.
template <>
struct FieldTraits<AnimatorState> {
    static constexpr const char* kName = "animator state";
    static bool read(const Json& j, AnimatorState& out, LoadContext& ctx, std::string& error);
    static Json schema();
};

// Plays named states of keyframe clips on the transforms below its object. Events of the
// playing clip call the named operation on every component of this object that declares it.
// Switched off (setEnabled(false)) it leaves every transform where it is.
class Animator : public Component {
    ENGINE_COMPONENT(Animator)
  public:
    std::vector<AnimatorState> states;
    // Played from its start whenever the animator is shown again (a pooled effect replays),
    // and at first activation unless a state was played already.
    std::string defaultState;
    float speed = 1.0f;  // playback rate; 0 holds the pose, below 0 counts as 0

    // Starts `state` from its beginning, also when it is the one playing. An unknown name logs
    // an error (once per name) and leaves the animator as it was.
    bool play(std::string_view state);
    // The state played last ("" before any).
    const std::string& currentState() const { return current_; }
    // True while the current state runs: always for a looping clip, until its end otherwise.
    bool isPlaying() const;
    // Seconds of clip time played in the current state, counting every loop.
    double stateTime() const { return stateTime_; }

    // Moves the current state on by `seconds` of clip time and poses the transforms.
    void advance(float seconds);

    void onStart() override;
    void onEnable() override;

  private:
    struct Binding {
        Ref<GameObject> target;  // null when the track's path names no object
    };
    void bindTracks();
    void applyPose(float clipTime);
    void fireEvents(double from, double to, bool includeFrom);

    std::shared_ptr<AnimationClip> clip_;
    std::string current_;
    bool started_ = false;  // onStart has run: later showings replay the default state
    double stateTime_ = 0.0;
    uint64_t plays_ = 0;       // counts play() calls, so event dispatch notices a restart
    bool freshStart_ = false;  // events at the clip's first instant still due
    bool finishedPosed_ = false;
    std::vector<Binding> bindings_;
    std::vector<std::string> reported_;  // names already logged as errors
};

// Advances every enabled animator after the late updates, by game time times its speed.
class AnimationSystem : public EngineSystem {
  public:
    void afterLateUpdate() override;
};

}  // namespace engine
