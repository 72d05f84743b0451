/*
 * Emits particles and moves them frame by frame. Each update first ages and moves the living
 * particles, then advances the emission cycle and adds the ones that have become due. Bursts and
 * steady emission both pass through emit, which enforces the particle limit.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

// Uniform over the unit sphere.
Vec3 randomDirection(Random& rng) {
    // Equal slices of a sphere's height have equal surface area, so an even z gives an even
    // spread, where an even polar angle would crowd the poles. For z = 0.6 the ring's radius is
    // 0.8.
    const float z = rng.range(-1.0f, 1.0f);
    const float turn = rng.range(0.0f, 2.0f * std::numbers::pi_v<float>);
    const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {ring * std::cos(turn), ring * std::sin(turn), z};
}

}  // namespace

void ParticleSystem::onEnable() {
    if (playOnEnable) play();
}

void ParticleSystem::onDisable() {
    emitting_ = false;
    clear();
}

// Restarts the cycle even while already emitting. The burst is not counted in emittedThisCycle_,
// so it comes on top of the steady rate.
void ParticleSystem::play() {
    emitting_ = true;
    cycleTime_ = 0.0f;
    emittedThisCycle_ = 0;
    emit(burstCount);
}

// Particles already in flight live out their time, because update simulates them whether or not
// the system is emitting.
void ParticleSystem::stop() {
    emitting_ = false;
}

void ParticleSystem::emit(int count) {
    // A negative limit is raised to 0 first, since converting it to size_t would give a huge
    // number. Particles over the limit are dropped, not postponed.
    for (int i = 0; i < count && particles_.size() < size_t(std::max(maxParticles, 0)); ++i)
        emitOne();
}

void ParticleSystem::emitOne() {
    Random& rng = engine().random();
    const float turn = rng.range(0.0f, 2.0f * std::numbers::pi_v<float>);
    Vec3 localPosition, localDirection;
    if (shape == Shape::Sphere) {
        const float z = rng.range(-1.0f, 1.0f);
        const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
        localDirection = {ring * std::cos(turn), ring * std::sin(turn), z};
        // The cube root fills the volume evenly: a draw of 0.125 gives half the radius, which
        // encloses an eighth of the volume.
        localPosition = localDirection * (radius * std::cbrt(rng.value()));
    } else {
        // Out from a point of the base disc, tilted away from the axis in proportion to how far
        // out the point lies, as a nozzle sprays.
        const float out = std::sqrt(rng.value());
        const Vec3 across{std::cos(turn), std::sin(turn), 0.0f};
        const float tilt = glm::radians(coneAngle) * out;
        localPosition = across * (radius * out);
        localDirection = across * std::sin(tilt) + kForward * std::cos(tilt);
    }
    const Transform& t = transform();
    Particle p;
    // The transform is applied once, at birth; simulate works on the stored values, so moving the
    // object later does not drag its particles along.
    p.position = t.transformPoint(localPosition);
    p.velocity = t.transformDirection(localDirection) * rng.range(startSpeed.x, startSpeed.y);
    // The lower limit keeps the division by lifetime in simulate away from zero.
    p.lifetime = std::max(rng.range(lifetime.x, lifetime.y), 1e-3f);
    p.size = startSize;
    p.color = startColor;
    if (look == Look::Paper) {
        p.rotation =
            glm::angleAxis(rng.range(0.0f, 2.0f * std::numbers::pi_v<float>), randomDirection(rng));
        p.spinAxis = randomDirection(rng);
        p.spinSpeed = glm::radians(rng.range(spin.x, spin.y));
    }
    particles_.push_back(p);
}

void ParticleSystem::simulate(float seconds) {
    // Stops at zero so strong drag halts a particle instead of reversing it: drag 4 over 0.5
    // seconds would otherwise give -1.
    const float kept = std::max(0.0f, 1.0f - drag * seconds);
    for (Particle& p : particles_) {
        p.age += seconds;
        p.velocity = (p.velocity + gravity * seconds) * kept;
        p.position += p.velocity * seconds;
        p.rotation = glm::normalize(glm::angleAxis(p.spinSpeed * seconds, p.spinAxis) * p.rotation);
        const float life = std::min(p.age / p.lifetime, 1.0f);
        p.size = startSize + (endSize - startSize) * life;
        p.color = glm::mix(startColor, endColor, life);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::update() {
    const float dt = time().deltaTime;
    simulate(dt);
    // A zero-length cycle would never use up the remaining time, and the loop below would not end.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    // A long frame may finish a cycle and, looping, start the next ones.
    while (emitting_ && remaining > 0.0f) {
        const float left = cycle - cycleTime_;
        const float step = std::min(remaining, left);
        // Land exactly on the cycle's end, so a cycle emits rate × duration particles.
        cycleTime_ = step == left ? cycle : cycleTime_ + step;
        remaining -= step;
        // Comparing with the running total carries fractions over. At rate 10, time 0.25 gives 2
        // particles and time 0.5 gives 5 in total, so 3 more.
        const int due = static_cast<int>(rate * cycleTime_) - emittedThisCycle_;
        // Lowering the rate during a cycle can make this negative; nothing is emitted until the
        // total catches up.
        if (due > 0) {
            emit(due);
            emittedThisCycle_ += due;
        }
        if (cycleTime_ < cycle) continue;
        if (loop) {
            cycleTime_ = 0.0f;
            emittedThisCycle_ = 0;
            emit(burstCount);
        } else {
            emitting_ = false;
        }
    }
}

ENGINE_REGISTER_COMPONENT(ParticleSystem) {
    type.field("playOnEnable", &ParticleSystem::playOnEnable)
        .field("loop", &ParticleSystem::loop)
        .field("duration", &ParticleSystem::duration)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("rate", &ParticleSystem::rate)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("startSpeed", &ParticleSystem::startSpeed, kSpeedRange)
        .field("startSize", &ParticleSystem::startSize)
        .field("endSize", &ParticleSystem::endSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("endColor", &ParticleSystem::endColor)
        .field("gravity", &ParticleSystem::gravity)
        .field("shape", &ParticleSystem::shape)
        .field("radius", &ParticleSystem::radius)
        .field("coneAngle", &ParticleSystem::coneAngle)
        .field("look", &ParticleSystem::look)
        .field("paperAspect", &ParticleSystem::paperAspect)
        .field("spin", &ParticleSystem::spin)
        .field("drag", &ParticleSystem::drag)
        .operation("Play", &ParticleSystem::play)
        .operation("Stop", &ParticleSystem::stop);
}

}  // namespace engine
