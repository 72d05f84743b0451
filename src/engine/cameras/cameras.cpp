/*
 * Moves virtual cameras after their targets and eases the object that carries the switcher between
 * them. Once a frame, the system's late pass tracks each active switcher, which first updates the
 * cameras of its states and then writes its own pose and field of view. Choosing a state only
 * records the starting pose and the blend length; nothing moves until the next tracking step. The
 * blend runs from that stored start to the live camera's present pose, and a shake is laid on top
 * of the position.
 */
#include "engine/cameras/cameras.h"

#include "engine/cameras/camera.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cmath>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Virtual cameras

namespace {
// Yaw of the target alone, with pitch and roll dropped. A target facing straight up or down has no
// heading to normalise, so it gets the identity rotation.
Quat headingOf(const Transform& target) {
    Vec3 forward = target.forward();
    forward.y = 0.0f;
    if (glm::length(forward) < 1e-6f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::quatLookAtLH(glm::normalize(forward), kUp);
}
}  // namespace

void VirtualCamera::track(float seconds) {
    Transform& own = transform();
    if (GameObject* target = follow.get()) {
        const Transform& t = target->transform();
        const Vec3 offset =
            offsetSpace == OffsetSpace::TargetHeading ? headingOf(t) * followOffset : followOffset;
        const Vec3 goal = t.position() + offset;
        // The stored id tells a new target from the one followed last frame; a new one is joined
        // without damping.
        const bool joined = tracked_ == follow.id();
        if (!joined || damping <= 0.0f) {
            own.setPosition(goal);
        } else {
            const Vec3 current = own.position();
            // The exponential makes the approach independent of frame rate for a still goal: with
            // damping 0.5 and a step of 0.1 s it closes 1 - exp(-0.2), about 18% of the gap, and
            // two steps of 0.05 s close the same.
            own.setPosition(current + (goal - current) * (1.0f - std::exp(-seconds / damping)));
        }
    }
    tracked_ = follow.id();
    // Turning comes after the move, so the angle is taken from this frame's position.
    if (GameObject* target = lookAt.get()) own.lookAt(target->transform().position());
}

ENGINE_REGISTER_COMPONENT(VirtualCamera) {
    type.field("follow", &VirtualCamera::follow)
        .field("followOffset", &VirtualCamera::followOffset)
        .field("offsetSpace", &VirtualCamera::offsetSpace)
        .field("lookAt", &VirtualCamera::lookAt)
        .field("damping", &VirtualCamera::damping)
        .field("fieldOfView", &VirtualCamera::fieldOfView);
}

// ---------------------------------------------------------------------------------------------
// Switcher

Json FieldTraits<CameraState>::schema() {
    return Json{{"type", "object"},
                {"required", {"name", "camera"}},
                {"additionalProperties", false},
                {"properties",
                 {{"name", FieldTraits<std::string>::schema()},
                  {"camera", FieldTraits<Ref<VirtualCamera>>::schema()},
                  {"blendTime", FieldTraits<float>::schema()}}}};
}

bool FieldTraits<CameraState>::read(const Json& j, CameraState& out, LoadContext& ctx,
                                    std::string& error) {
    if (!j.is_object() || !j.contains("name") || !j.contains("camera")) {
        error =
            "expected {\"name\": string, \"camera\": virtual camera, \"blendTime\": seconds}, "
            "got " +
            j.dump();
        return false;
    }
    for (auto& [key, value] : j.items()) {
        bool ok = true;
        if (key == "name")
            ok = FieldTraits<std::string>::read(value, out.name, ctx, error);
        else if (key == "camera")
            ok = FieldTraits<Ref<VirtualCamera>>::read(value, out.camera, ctx, error);
        else if (key == "blendTime")
            ok = FieldTraits<float>::read(value, out.blendTime, ctx, error);
        else {
            ok = false;
            error = "unknown key (name, camera, blendTime)";
        }
        if (!ok) {
            // The key goes ahead of the reason as a sub-path; the content builder moves it onto
            // the JSON pointer.
            error = "/" + key + ": " + error;
            return false;
        }
    }
    if (!out.camera) {
        error = "/camera: a state needs a virtual camera";
        return false;
    }
    return true;
}

namespace {
// Smoothstep: 0 and 1 map to themselves with zero slope there, and 0.25 gives 0.0625 * 2.5 =
// 0.156.
float easeInOut(float w) {
    return w * w * (3.0f - 2.0f * w);
}
}  // namespace

void CameraSwitcher::onStart() {
    if (current_.empty() && !defaultState.empty()) switchTo(defaultState, /*cut=*/true);
}

bool CameraSwitcher::play(std::string_view state) {
    if (state == current_) return true;
    return switchTo(state, /*cut=*/false);
}

bool CameraSwitcher::switchTo(std::string_view state, bool cut) {
    auto it = std::find_if(states.begin(), states.end(),
                           [&](const CameraState& s) { return s.name == state; });
    if (it == states.end() || !it->camera) {
        if (std::find(reported_.begin(), reported_.end(), state) == reported_.end()) {
            reported_.emplace_back(state);
            logErrorf("CameraSwitcher on '{}': no state named '{}' with a camera",
                      gameObject().name(), state);
        }
        return false;
    }
    current_ = it->name;
    live_ = it->camera;
    // Starting from the present pose lets a switch in mid-blend go on from where the camera is,
    // without a jump.
    fromPosition_ = transform().position();
    fromRotation_ = transform().rotation();
    fromFieldOfView_ = currentFieldOfView();
    blendElapsed_ = 0.0f;
    // A cut has zero length, so isBlending() is false and the next track() uses full weight. A
    // blendTime of -1 takes the default, while 0 is kept and also cuts.
    blendDuration_ = cut ? 0.0f : (it->blendTime >= 0.0f ? it->blendTime : defaultBlendTime);
    return true;
}

float CameraSwitcher::currentFieldOfView() const {
    const Camera* camera = gameObject().getComponent<Camera>();
    return camera ? camera->fieldOfView : fromFieldOfView_;
}

void CameraSwitcher::setFieldOfView(float degrees) {
    if (Camera* camera = gameObject().getComponent<Camera>()) camera->fieldOfView = degrees;
}

void CameraSwitcher::track(float seconds) {
    // Every state's camera keeps tracking, so a blend lands on a camera that is already settled.
    std::vector<VirtualCamera*> tracked;
    for (const CameraState& state : states) {
        VirtualCamera* camera = state.camera.get();
        if (!camera || !camera->isActiveAndEnabled()) continue;
        // Two states may share a camera; tracking it twice would apply its damping twice in one
        // frame.
        if (std::find(tracked.begin(), tracked.end(), camera) != tracked.end()) continue;
        tracked.push_back(camera);
        camera->track(seconds);
    }

    VirtualCamera* live = live_.get();
    if (!live) return;
    const Transform& target = live->transform();
    float w = 1.0f;
    if (isBlending()) {
        // Clamping lands the weight on exactly 1 at the end. isBlending() has made sure the
        // divisor is above zero.
        blendElapsed_ = std::min(blendElapsed_ + seconds, blendDuration_);
        w = easeInOut(blendElapsed_ / blendDuration_);
    }
    Vec3 position = glm::mix(fromPosition_, target.position(), w);
    // The position is worked out anew each frame from the blend, so the shake offset does not add
    // up.
    if (shakeElapsed_ < shakeDuration_) {
        shakeElapsed_ = std::min(shakeElapsed_ + seconds, shakeDuration_);
        // Incommensurate sines: a jitter that repeats exactly in every run, without drawing on
        // the game's random source.
        const float t = shakeElapsed_ * 40.0f;
        position += shakeLeft() * Vec3(std::sin(t * 1.3f), std::sin(t * 1.7f + 1.0f),
                                       0.5f * std::sin(t * 2.3f + 2.0f));
    }
    transform().setPositionAndRotation(position, glm::slerp(fromRotation_, target.rotation(), w));
    setFieldOfView(fromFieldOfView_ + (live->fieldOfView - fromFieldOfView_) * w);
}

void CameraSwitcher::shake(float amplitude, float seconds) {
    // Refusing a length of zero or less keeps the division in shakeLeft() valid.
    if (seconds <= 0.0f || amplitude <= shakeLeft()) return;
    shakeAmplitude_ = amplitude;
    shakeDuration_ = seconds;
    shakeElapsed_ = 0.0f;
}

// Fades with the square of the time left: an amplitude of 2 at half time gives 2 * 0.5 * 0.5 =
// 0.5.
float CameraSwitcher::shakeLeft() const {
    if (shakeElapsed_ >= shakeDuration_) return 0.0f;
    const float remaining = 1.0f - shakeElapsed_ / shakeDuration_;
    return shakeAmplitude_ * remaining * remaining;
}

void CameraSystem::afterLateUpdate() {
    const std::vector<CameraSwitcher*> switchers =
        engine().world().components<CameraSwitcher>().toVector();
    const float delta = engine().time().deltaTime;
    for (CameraSwitcher* switcher : switchers)
        if (switcher->isActiveAndEnabled()) switcher->track(delta);
}

ENGINE_REGISTER_COMPONENT(CameraSwitcher) {
    type.field("states", &CameraSwitcher::states)
        .field("defaultState", &CameraSwitcher::defaultState)
        .field("defaultBlendTime", &CameraSwitcher::defaultBlendTime);
}

}  // namespace engine
