#pragma once

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A camera pose the main camera can take: its own transform, moved to follow a target and
// turned to look at one, and a field of view. A camera switcher decides which one is seen.
class VirtualCamera : public Component {
    ENGINE_COMPONENT(VirtualCamera)
  public:
    enum class OffsetSpace { World, TargetHeading };

    Ref<GameObject> follow;  // none: the camera stays where it is placed
    Vec3 followOffset{0.0f, 5.0f, -10.0f};
    OffsetSpace offsetSpace = OffsetSpace::World;  // TargetHeading turns it with the target's yaw
    Ref<GameObject> lookAt;                        // none: the camera keeps its own rotation
    // Seconds the camera takes to close about two thirds of the gap to its follow point; 0 keeps
    // it rigidly at the point. A new follow target is joined at once.
    float damping = 0.0f;
    float fieldOfView = 60.0f;  // vertical, degrees

    // Moves and turns the camera's object for a frame of `seconds` (the camera system does this).
    void track(float seconds);

  private:
    ObjectId tracked_;  // follow target of the previous frame
};

template <>
struct EnumNames<VirtualCamera::OffsetSpace> {
    static constexpr std::array names{"World", "TargetHeading"};
};

struct CameraState {
    std::string name;
    Ref<VirtualCamera> camera;
    float blendTime = -1.0f;  // seconds; below 0 takes the switcher's default
};

// Content form: { "name": "Boss", "camera": "#VcamBoss", "blendTime": 1.5 } (blendTime optional).
template <>
struct FieldTraits<CameraState> {
    static constexpr const char* kName = "camera state";
    static bool read(const Json& j, CameraState& out, LoadContext& ctx, std::string& error);
    static Json schema();
    static void remap(CameraState& state, const RemapTable& table) { table.remap(state.camera); }
};

// Sits on the main camera and shows the virtual camera of its current named state: play() eases
// the main camera's pose and field of view from wherever they are to that camera over the
// state's blend time, then keeps them on it.
class CameraSwitcher : public Component {
    ENGINE_COMPONENT(CameraSwitcher)
  public:
    std::vector<CameraState> states;
    std::string defaultState;  // cut to at first activation unless a state was played already
    float defaultBlendTime = 1.0f;

    // Blends to `state`'s camera. Playing the current state again changes nothing (a blend under
    // way goes on). An unknown name logs an error (once per name) and changes nothing.
    bool play(std::string_view state);
    const std::string& currentState() const { return current_; }
    bool isBlending() const { return blendElapsed_ < blendDuration_; }
    VirtualCamera* liveCamera() const { return live_.get(); }

    // Tracks the states' cameras and poses the main camera for a frame of `seconds`.
    void track(float seconds);

    // Shakes the main camera by up to `amplitude` world units, fading out over `seconds`. A
    // shake under way is replaced when the new one is stronger than what is left of it.
    void shake(float amplitude, float seconds);
    float shakeLeft() const;  // current amplitude of the shake, 0 when still

    void onStart() override;

  private:
    bool switchTo(std::string_view state, bool cut);
    float currentFieldOfView() const;
    void setFieldOfView(float degrees);

    std::string current_;
    Ref<VirtualCamera> live_;
    Vec3 fromPosition_{0.0f};
    Quat fromRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float fromFieldOfView_ = 60.0f;
    float blendElapsed_ = 0.0f;
    float blendDuration_ = 0.0f;
    std::vector<std::string> reported_;
    float shakeAmplitude_ = 0.0f;
    float shakeDuration_ = 0.0f;
    float shakeElapsed_ = 0.0f;
};

// Runs the camera switchers after animation, so cameras see this frame's poses. Add it after
// the AnimationSystem.
class CameraSystem : public EngineSystem {
  public:
    void afterLateUpdate() override;
};

}  // namespace engine
