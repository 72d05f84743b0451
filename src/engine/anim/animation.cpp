/*
 * Reads keyframe clips from JSON and plays them on an animator's object and those below it.
 * Parsing leaves the keys of a track in strictly rising time and the events sorted, and both
 * sampling and event firing depend on that. play() picks a state, resets its clock and binds its
 * tracks to objects; each frame advance() moves the clock, poses those objects and then fires the
 * events it passed. An event may call play() again, so the clip and a play counter are held across
 * such calls. Problems met during play are logged once for each name.
 */
#include "engine/anim/animation.h"

#include "engine/content/json_file.h"
#include "engine/core/log.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Clips

namespace {
// The position of the matching name is cast to the enum, so a name table must follow the order of
// its enumerators. A value that is no string or matches nothing gives an error that lists the
// choices.
template <typename E, size_t N>
bool readName(const Json& j, const std::array<const char*, N>& names, E& out, std::string& error) {
    if (j.is_string())
        for (size_t i = 0; i < N; ++i)
            if (j.get<std::string>() == names[i]) {
                out = static_cast<E>(i);
                return true;
            }
    std::string choices;
    // Puts " or " before the last name and a comma before the others: "position, rotation or
    // scale".
    for (size_t i = 0; i < N; ++i)
        choices += (i ? (i + 1 == N ? " or " : ", ") : "") + std::string(names[i]);
    error = fmt::format("expected {}, got {}", choices, j.dump());
    return false;
}

// "rotation" is at index 1 and is read as the property with value 1. schema() lists the same
// tables, so a name added here is both read and described.
constexpr std::array<const char*, 3> kPropertyNames{"position", "rotation", "scale"};
constexpr std::array<const char*, 2> kInterpolationNames{"linear", "step"};

// Errors start with the place inside the track, or with a bare colon for the track itself. parse()
// puts the track's own place in front: "/property: ..." becomes "/tracks/2/property: ...".
bool readTrack(const Json& j, AnimationClip::Track& track, std::string& error) {
    if (!j.is_object()) {
        error = ": expected object, got " + jsonKindName(j);
        return false;
    }
    for (auto& [key, value] : j.items()) {
        if (key == "path") {
            if (!value.is_string()) {
                error = "/path: expected string, got " + jsonKindName(value);
                return false;
            }
            track.path = value.get<std::string>();
        } else if (key == "property") {
            if (!readName(value, kPropertyNames, track.property, error)) {
                error = "/property: " + error;
                return false;
            }
        } else if (key == "interpolation") {
            if (!readName(value, kInterpolationNames, track.interpolation, error)) {
                error = "/interpolation: " + error;
                return false;
            }
        } else if (key != "keys") {
            // An unknown key is refused, so a misspelt "interpolation" is reported instead of
            // quietly leaving the default in force.
            error = fmt::format("/{}: unknown key (path, property, interpolation, keys)", key);
            return false;
        }
    }
    // The path and the interpolation may be left out and keep the defaults of Track; the property
    // and the keys may not.
    if (!j.contains("property")) {
        error = ": missing \"property\"";
        return false;
    }
    const Json* keys = j.contains("keys") ? &j["keys"] : nullptr;
    if (!keys || !keys->is_array() || keys->empty()) {
        error = "/keys: expected a non-empty array of [time, x, y, z]";
        return false;
    }
    for (size_t i = 0; i < keys->size(); ++i) {
        const Json& k = (*keys)[i];
        const bool shaped =
            k.is_array() && k.size() == 4 &&
            std::all_of(k.begin(), k.end(), [](const Json& v) { return v.is_number(); });
        if (!shaped) {
            error = fmt::format("/keys/{}: expected [time, x, y, z], got {}", i, k.dump());
            return false;
        }
        AnimationClip::Key key{};
        std::string reason;
        // The conversions stop at the first one that fails, so the reason belongs to the first bad
        // number of the key.
        if (!jsonToFloat(k[0], key.time, reason) || !jsonToFloat(k[1], key.value.x, reason) ||
            !jsonToFloat(k[2], key.value.y, reason) || !jsonToFloat(k[3], key.value.z, reason)) {
            error = fmt::format("/keys/{}: {}", i, reason);
            return false;
        }
        // Times must rise strictly, because sample() searches them by halves and divides by the
        // gap between neighbours. Times 0, 0.5, 0.5 are refused at key 2.
        if (!track.keys.empty() && key.time <= track.keys.back().time) {
            error = fmt::format("/keys/{}: time {} does not come after the previous key's {}", i,
                                key.time, track.keys.back().time);
            return false;
        }
        track.keys.push_back(key);
    }
    return true;
}

// The clip's length must already be known here. The size test refuses any key besides the two.
bool readEvent(const Json& j, float length, AnimationClip::Event& event, std::string& error) {
    if (!j.is_object() || !j.contains("time") || !j["time"].is_number() ||
        !j.contains("operation") || !j["operation"].is_string() || j.size() != 2) {
        error = ": expected {\"time\": number, \"operation\": string}, got " + j.dump();
        return false;
    }
    if (!jsonToFloat(j["time"], event.time, error)) {
        error = "/time: " + error;
        return false;
    }
    event.operation = j["operation"].get<std::string>();
    // Both ends are allowed: in a clip of 2 seconds, events at 0 and 2 pass and one at 2.1 does
    // not.
    if (event.time < 0.0f || event.time > length) {
        error = fmt::format("/time: {} is outside the clip (0 to {})", event.time, length);
        return false;
    }
    return true;
}
}  // namespace

// Finds the first key later than the time and blends it with the one before. With x = 0 at 0 s and
// x = 10 at 2 s, time 0.5 has weight 0.25 and gives 2.5, or 0 with Step. Outside the keys the
// first or last value holds. The track must have at least one key, which readTrack() ensures.
Vec3 AnimationClip::Track::sample(float time) const {
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Key& k) { return t < k.time; });
    if (next == keys.begin()) return keys.front().value;
    if (next == keys.end()) return keys.back().value;
    const Key& a = *(next - 1);
    if (interpolation == Interpolation::Step) return a.value;
    const Key& b = *next;
    // Each component is blended by itself, rotations included: halfway from 350 to 10 degrees is
    // 180, not 0. A turn through zero needs keys such as 350 and 370.
    return glm::mix(a.value, b.value, (time - a.time) / (b.time - a.time));
}

// Gives a whole clip or null with an error that names the place in the file. Left-out entries keep
// the defaults of the clip.
std::shared_ptr<AnimationClip> AnimationClip::parse(const Json& json, std::string& error) {
    if (!json.is_object()) {
        error = "expected object, got " + jsonKindName(json);
        return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>();
    // Events are checked against the length, so this loop only takes the simple values and the
    // lists are read after it, whatever the order in the file.
    for (auto& [key, value] : json.items()) {
        if (key == "length") {
            std::string reason;
            // Zero must be refused because looping clips divide by the length in advance() and
            // fireEvents(). The value in the message is the one from the file.
            if (!value.is_number() || !jsonToFloat(value, clip->length, reason) ||
                !(clip->length > 0.0f)) {
                error = "/length: expected a positive number, got " + value.dump();
                return nullptr;
            }
        } else if (key == "loop") {
            if (!value.is_boolean()) {
                error = "/loop: expected boolean, got " + jsonKindName(value);
                return nullptr;
            }
            clip->loop = value.get<bool>();
        } else if (key != "tracks" && key != "events") {
            error = fmt::format("/{}: unknown key (length, loop, tracks, events)", key);
            return nullptr;
        }
    }
    if (json.contains("tracks")) {
        const Json& tracks = json["tracks"];
        if (!tracks.is_array()) {
            error = "/tracks: expected array, got " + jsonKindName(tracks);
            return nullptr;
        }
        for (size_t i = 0; i < tracks.size(); ++i) {
            Track track;
            if (!readTrack(tracks[i], track, error)) {
                error = fmt::format("/tracks/{}{}", i, error);
                return nullptr;
            }
            clip->tracks.push_back(std::move(track));
        }
    }
    if (json.contains("events")) {
        const Json& events = json["events"];
        if (!events.is_array()) {
            error = "/events: expected array, got " + jsonKindName(events);
            return nullptr;
        }
        for (size_t i = 0; i < events.size(); ++i) {
            Event event;
            if (!readEvent(events[i], clip->length, event, error)) {
                error = fmt::format("/events/{}{}", i, error);
                return nullptr;
            }
            clip->events.push_back(std::move(event));
        }
        // fireEvents() stops at the first event past its range, so the order by time is needed.
        // The sort is stable, so events at the same time fire in the order of the file.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const Event& a, const Event& b) { return a.time < b.time; });
    }
    return clip;
}

// Describes the shape that parse() accepts. Rules between values, such as rising key times and
// events within the clip's length, are checked by parse() alone.
Json AnimationClip::schema() {
    const Json key = {{"type", "array"},
                      {"description", "[time, x, y, z]"},
                      {"items", {{"type", "number"}}},
                      {"minItems", 4},
                      {"maxItems", 4}};
    const Json track = {{"type", "object"},
                        {"required", {"property", "keys"}},
                        {"additionalProperties", false},
                        {"properties",
                         {{"path", {{"type", "string"}}},
                          {"property", {{"enum", kPropertyNames}}},
                          {"interpolation", {{"enum", kInterpolationNames}}},
                          {"keys", {{"type", "array"}, {"minItems", 1}, {"items", key}}}}}};
    const Json event = {
        {"type", "object"},
        {"required", {"time", "operation"}},
        {"additionalProperties", false},
        {"properties",
         {{"time", {{"type", "number"}, {"minimum", 0}}}, {"operation", {{"type", "string"}}}}}};
    return Json{{"type", "object"},
                {"additionalProperties", false},
                {"properties",
                 {{"length", {{"type", "number"}, {"exclusiveMinimum", 0}}},
                  {"loop", {{"type", "boolean"}}},
                  {"tracks", {{"type", "array"}, {"items", track}}},
                  {"events", {{"type", "array"}, {"items", event}}}}}};
}

std::shared_ptr<AnimationClip> AnimationClip::load(const std::filesystem::path& file,
                                                   std::string& error) {
    Json json;
    if (!readJsonFile(file, json, error)) return nullptr;
    return parse(json, error);
}

Json FieldTraits<AnimatorState>::schema() {
    return Json{{"type", "object"},
                {"required", {"name", "clip"}},
                {"additionalProperties", false},
                {"properties",
                 {{"name", FieldTraits<std::string>::schema()},
                  {"clip", FieldTraits<std::shared_ptr<AnimationClip>>::schema()}}}};
}

bool FieldTraits<AnimatorState>::read(const Json& j, AnimatorState& out, LoadContext& ctx,
                                      std::string& error) {
    // With both names present, a size of 2 means that there is no other key.
    if (!j.is_object() || !j.contains("name") || !j.contains("clip") || j.size() != 2) {
        error = "expected {\"name\": string, \"clip\": clip path}, got " + j.dump();
        return false;
    }
    if (!FieldTraits<std::string>::read(j["name"], out.name, ctx, error)) {
        error = "/name: " + error;
        return false;
    }
    if (!FieldTraits<std::shared_ptr<AnimationClip>>::read(j["clip"], out.clip, ctx, error)) {
        error = "/clip: " + error;
        return false;
    }
    // Tested apart from the read itself, because play() refuses a state without a clip.
    if (!out.clip) {
        error = "/clip: a state needs a clip";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Animator

void Animator::onEnable() {
    // onStart() sets started_, so an enable before it leaves the first play to onStart(). Enabling
    // again later restarts the default state from its beginning.
    if (started_ && !defaultState.empty()) play(defaultState);
}

void Animator::onStart() {
    started_ = true;
    // A state is already current when play() was called before the start, and the default must not
    // replace it.
    if (current_.empty() && !defaultState.empty()) play(defaultState);
}

// Starts the state from time 0 even when it is the current one. With an unknown name it returns
// false and whatever was playing goes on.
bool Animator::play(std::string_view state) {
    auto it = std::find_if(states.begin(), states.end(),
                           [&](const AnimatorState& s) { return s.name == state; });
    if (it == states.end() || !it->clip) {
        // State names are stored bare in this list, while missing paths and unhandled events get
        // the prefixes "path:" and "event:", so one kind does not silence another.
        if (std::find(reported_.begin(), reported_.end(), state) == reported_.end()) {
            reported_.emplace_back(state);
            logErrorf("Animator on '{}': no state named '{}'", gameObject().name(), state);
        }
        return false;
    }
    clip_ = it->clip;
    current_ = it->name;
    // Lets fireEvents() notice a new play even when the same state was started again, which
    // comparing names or clips would miss.
    ++plays_;
    stateTime_ = 0.0;
    // Makes the next advance() include events at time 0, which its range would otherwise leave
    // out.
    freshStart_ = true;
    finishedPosed_ = false;
    bindTracks();
    return true;
}

bool Animator::isPlaying() const {
    // advance() holds the clock of a clip without loop at its length, so reaching that value means
    // it has ended.
    return clip_ && (clip_->loop || stateTime_ < clip_->length);
}

void Animator::bindTracks() {
    bindings_.clear();
    for (const AnimationClip::Track& track : clip_->tracks) {
        Transform* target = track.path.empty() ? &transform() : transform().find(track.path);
        if (!target) {
            const std::string key = "path:" + track.path;
            if (std::find(reported_.begin(), reported_.end(), key) == reported_.end()) {
                reported_.push_back(key);
                logErrorf("Animator on '{}': state '{}' animates '{}', which is not below it",
                          gameObject().name(), current_, track.path);
            }
        }
        // A missing target still gets an entry, because applyPose() pairs binding i with track i.
        // Leaving it out would shift the tracks after it onto the wrong objects.
        bindings_.push_back({target ? &target->gameObject() : nullptr});
    }
}

void Animator::applyPose(float clipTime) {
    for (size_t i = 0; i < bindings_.size(); ++i) {
        GameObject* target = bindings_[i].target.get();
        // Null for a track whose path was not found; the other tracks still play.
        if (!target) continue;
        const AnimationClip::Track& track = clip_->tracks[i];
        const Vec3 value = track.sample(clipTime);
        Transform& t = target->transform();
        switch (track.property) {
            case AnimationClip::Property::Position:
                t.setLocalPosition(value);
                break;
            case AnimationClip::Property::Rotation:
                t.setLocalEulerAngles(value);
                break;
            case AnimationClip::Property::Scale:
                t.setLocalScale(value);
                break;
        }
    }
}

// The times are on the state's clock, which does not wrap for loops, so each pass shifts the
// events by one length. With a loop of 2 s and an event at 0.5, moving from 1.8 to 2.6 looks at
// passes 0 and 1: 0.5 lies before the range and 2.5 fires. A long frame fires an event once for
// every pass it covers.
void Animator::fireEvents(double from, double to, bool includeFrom) {
    const std::shared_ptr<AnimationClip> clip = clip_;  // an event may play another state
    const uint64_t play = plays_;
    const double length = clip->length;
    // Begins one pass early, since an event at the very end of a pass falls on the start of the
    // next. The range test below drops what lies before it.
    const long firstPass = clip->loop ? std::max(0L, long(std::floor(from / length)) - 1) : 0;
    const long lastPass = clip->loop ? long(std::floor(to / length)) : 0;
    for (long pass = firstPass; pass <= lastPass; ++pass) {
        for (const AnimationClip::Event& event : clip->events) {
            const double at = double(pass) * length + event.time;
            // Events are sorted, so the rest of this pass is later still.
            if (at > to) break;
            // The start is left out and the end included, so an event exactly on the border of two
            // frames fires once, in the frame that reaches it.
            if (at < from || (at == from && !includeFrom)) continue;
            bool handled = false;
            auto& components = gameObject().components();
            // The call stands before the "or", so every component is offered the event even after
            // one has handled it. The size is read anew each time because an operation may add
            // components.
            for (size_t i = 0; i < components.size(); ++i)
                handled = components[i]->invokeOperation(event.operation) || handled;
            if (!handled) {
                const std::string key = "event:" + event.operation;
                if (std::find(reported_.begin(), reported_.end(), key) == reported_.end()) {
                    reported_.push_back(key);
                    logErrorf("Animator on '{}': no component here handles the event '{}'",
                              gameObject().name(), event.operation);
                }
            }
            // The event played another state or switched the animator off: this pass is over.
            if (plays_ != play || !isActiveAndEnabled()) return;
        }
    }
}

// Moves the state's clock on and poses the targets before firing events, so that handlers find the
// objects in the new pose. Negative seconds count as 0.
void Animator::advance(float seconds) {
    if (!clip_) return;
    const double from = stateTime_;
    double to = from + std::max(seconds, 0.0f);
    // Held at the end so that the last pose is exact and events at the end still fire: at 0.9 s of
    // a 1 s clip, a step of 0.3 goes to 1.0.
    if (!clip_->loop) to = std::min(to, double(clip_->length));
    // Taken and cleared before the events fire, because a play() inside one sets it again for the
    // new state.
    const bool includeFrom = freshStart_;
    freshStart_ = false;
    // Once a clip without loop has shown its last pose, later calls leave the targets alone until
    // play() resets this.
    if (!finishedPosed_) {
        stateTime_ = to;
        // Only the time for the pose is wrapped: with a length of 2, 4.5 on the clock samples at
        // 0.5. The clock itself runs on, so that fireEvents() can tell the passes apart.
        const double clipTime = clip_->loop ? std::fmod(to, double(clip_->length)) : to;
        applyPose(float(clipTime));
        // Must be set before the events fire; afterwards it would overwrite the reset made by a
        // play() inside one and freeze the new state.
        finishedPosed_ = !clip_->loop && to >= clip_->length;
        if (to > from || includeFrom) fireEvents(from, to, includeFrom);
    }
}

void AnimationSystem::afterLateUpdate() {
    // Events may switch animators on or off; walk a snapshot and skip the ones switched off.
    // Destruction waits for the end of the frame, so every pointer stays valid meanwhile.
    const std::vector<Animator*> animators = engine().world().components<Animator>().toVector();
    const float delta = engine().time().deltaTime;
    // Speed scales the frame time, so 2 plays twice as fast. A negative speed counts as 0, which
    // holds the pose, though a state just started is still posed and fires its events at 0.
    for (Animator* animator : animators)
        if (animator->isActiveAndEnabled())
            animator->advance(delta * std::max(animator->speed, 0.0f));
}

namespace {

// Events go to the components of the animator's own object, so each must name an operation one
// of them declares.
bool eventsHaveReceivers(const Animator& animator, std::string& error) {
    const auto& components = animator.gameObject().components();
    for (size_t i = 0; i < animator.states.size(); ++i) {
        const AnimatorState& state = animator.states[i];
        if (!state.clip) continue;
        for (const AnimationClip::Event& event : state.clip->events) {
            const bool received = std::any_of(
                components.begin(), components.end(), [&](const std::unique_ptr<Component>& c) {
                    // The reason for one component is dropped, since the error below names the
                    // operations of all of them.
                    std::string ignored;
                    return checkOperation(*c, event.operation, ignored);
                });
            if (received) continue;
            // Gathered only once an event has no receiver, for the message: each component with
            // its operations in brackets, separated by semicolons.
            std::string declared;
            for (const auto& c : components) {
                const ComponentType* type = ComponentRegistry::instance().find(c->typeName());
                if (type && !type->operations.empty())
                    declared += fmt::format("{}{} ({})", declared.empty() ? "" : "; ",
                                            c->typeName(), type->operationNames(*c));
            }
            error = fmt::format(
                "/{}/clip: state \"{}\": the event at {} s calls \"{}\", which no component on "
                "\"{}\" declares (their operations: {})",
                i, state.name, event.time, event.operation, animator.gameObject().name(),
                declared.empty() ? "none" : declared);
            return false;
        }
    }
    return true;
}

}  // namespace

ENGINE_REGISTER_COMPONENT(Animator) {
    // The check is registered under "states", and its messages start with the index of the state
    // within that list.
    type.field("states", &Animator::states)
        .field("defaultState", &Animator::defaultState)
        .field("speed", &Animator::speed, kSpeedRange)
        .verify("states", eventsHaveReceivers);
}

}  // namespace engine
