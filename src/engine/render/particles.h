#pragma once

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine {

struct Particle {
    Vec3 position{0.0f};  // world
    Vec3 velocity{0.0f};  // world units per second
    float size = 1.0f;    // world units, current
    Color color{1.0f};    // current
    float age = 0.0f;
    float lifetime = 1.0f;
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // world; turns a paper piece (Look::Paper)
    Vec3 spinAxis{0.0f, 1.0f, 0.0f};        // world, unit
    float spinSpeed = 0.0f;                 // radians per second about spinAxis
};

// Emits and moves particles in world space: a burst at the start of each cycle plus a
// continuous rate, from a sphere or a cone (along the object's forward axis), with size and
// colour running from start to end values over each particle's life. Random draws come from
// the engine's random source, so a seeded run repeats. A particle looks like a soft round disc
// facing the camera, or like a piece of paper: a flat card `paperAspect` as tall as it is wide
// that tumbles about an axis of its own and is drawn lighter the more it faces the camera.
class ParticleSystem : public Component {
    ENGINE_COMPONENT(ParticleSystem)
  public:
    enum class Shape { Sphere, Cone };
    enum class Look { Disc, Paper };

    bool playOnEnable = true;
    bool loop = false;
    float duration = 1.0f;   // seconds of one emission cycle
    int32_t burstCount = 0;  // particles at the start of each cycle
    float rate = 0.0f;       // particles per second during the cycle
    int32_t maxParticles = 1000;
    Vec2 lifetime{1.0f, 1.0f};    // seconds, random in [x, y]
    Vec2 startSpeed{1.0f, 1.0f};  // world units per second, random in [x, y]
    float startSize = 0.1f;
    float endSize = 0.1f;
    Color startColor{1.0f};
    Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
    Vec3 gravity{0.0f};  // world acceleration
    Shape shape = Shape::Sphere;
    float radius = 0.0f;      // sphere radius, or radius of the cone's base
    float coneAngle = 25.0f;  // degrees between the cone's axis and its edge
    Look look = Look::Disc;
    float paperAspect = 0.6f;  // a paper piece's height over its width
    Vec2 spin{0.0f, 0.0f};     // degrees per second a piece tumbles, random in [x, y]
    float drag = 0.0f;         // share of its velocity a particle loses per second to the air

    // Starts a new emission cycle (burst included); particles already flying stay.
    void play();
    // Ends emission; particles already flying live out their lives.
    void stop();
    // Emits `count` particles now, playing or not.
    void emit(int count);
    // Removes every particle.
    void clear() { particles_.clear(); }

    bool isEmitting() const { return emitting_; }
    // Emitting, or particles still flying.
    bool isAlive() const { return emitting_ || !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }

    void onEnable() override;
    void onDisable() override;
    void update() override;

  private:
    void simulate(float seconds);
    void emitOne();

    std::vector<Particle> particles_;
    bool emitting_ = false;
    float cycleTime_ = 0.0f;
    int emittedThisCycle_ = 0;  // by the continuous rate
};

template <>
struct EnumNames<ParticleSystem::Shape> {
    static constexpr std::array names{"Sphere", "Cone"};
};
template <>
struct EnumNames<ParticleSystem::Look> {
    static constexpr std::array names{"Disc", "Paper"};
};

}  // namespace engine
