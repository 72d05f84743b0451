/*
 * Runs a particle component inside a real engine and compares its particles with values worked out
 * by hand. A test gets an emitter from makeEmitter, sets its fields, starts it with play() or
 * emit(), and advances time with Engine::step before reading particles(). A range with two equal
 * ends, such as {2, 2}, makes speed or lifetime exact; where ranges are left open, the checks use
 * bounds or compare runs of the same seed. Lifetimes of 10 s outlast the stepping, so the count
 * there equals the number emitted.
 */
#include "engine/render/particles.h"
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// playOnEnable is switched off so that emission starts with the test's own play() or emit(), once
// its fields are set.
ParticleSystem* makeEmitter(Engine& e, Vec3 position = Vec3(0.0f)) {
    GameObject* go = e.world().createObject("Effect");
    go->transform().setPosition(position);
    auto* particles = go->addComponent<ParticleSystem>();
    particles->playOnEnable = false;
    return particles;
}

TEST(ParticleSystemTest, BurstEmitsItsCountMovesInWorldSpaceAndDiesAfterItsLifetime) {
    Engine e;
    ParticleSystem* p = makeEmitter(e, {5, 0, 0});
    p->burstCount = 20;
    p->duration = 0.1f;
    p->lifetime = {0.5f, 0.5f};
    p->startSpeed = {2.0f, 2.0f};
    p->startSize = 0.4f;
    p->endSize = 0.0f;
    p->startColor = {1, 0.5f, 0, 1};
    p->endColor = {1, 0.5f, 0, 0};
    p->play();
    ASSERT_EQ(p->particles().size(), 20u);

    // Moving the emitter leaves flying particles where they are.
    p->transform().setPosition({-50, 0, 0});
    // Five steps make 0.25 s, half the lifetime of 0.5 s: a particle has flown 2 · 0.25 = 0.5
    // units, its size has gone from 0.4 to 0.2 and its alpha from 1 to 0.5.
    for (int i = 0; i < 5; ++i)
        e.step(0.05f);
    for (const Particle& particle : p->particles()) {
        EXPECT_NEAR(glm::length(particle.position - Vec3(5, 0, 0)), 0.5f, 1e-4f);
        EXPECT_NEAR(particle.size, 0.2f, 1e-5f);
        EXPECT_NEAR(particle.color.a, 0.5f, 1e-5f);
    }
    EXPECT_FALSE(p->isEmitting());  // the 0.1 s cycle is over, and its rate is 0

    for (int i = 0; i < 4; ++i)
        e.step(0.05f);
    EXPECT_EQ(p->particles().size(), 20u);
    EXPECT_TRUE(p->isAlive());
    // Nine steps (0.45 s) left the particles alive. Two more reach 0.55 s; a single one would land
    // on 0.5 s, where rounding decides who dies.
    for (int i = 0; i < 2; ++i)
        e.step(0.05f);
    EXPECT_TRUE(p->particles().empty());
    EXPECT_FALSE(p->isAlive());
}

TEST(ParticleSystemTest, RateLoopsGravityAndTheCap) {
    Engine e;
    ParticleSystem* stream = makeEmitter(e);
    stream->rate = 30.0f;
    stream->duration = 1.0f;
    stream->lifetime = {10.0f, 10.0f};
    stream->play();
    // 2 s is twice the duration: 30 per second over the 1 s cycle gives 30, and the second half
    // must add nothing.
    for (int i = 0; i < 40; ++i)
        e.step(0.05f);
    EXPECT_EQ(stream->particles().size(), 30u);  // one cycle's worth, then emission ends
    EXPECT_FALSE(stream->isEmitting());

    ParticleSystem* fountain = makeEmitter(e);
    fountain->loop = true;
    fountain->duration = 0.5f;
    fountain->burstCount = 3;
    fountain->lifetime = {10.0f, 10.0f};
    fountain->maxParticles = 8;
    fountain->play();
    for (int i = 0; i < 11; ++i)
        e.step(0.05f);  // cycles start at 0 and 0.5 s
    EXPECT_EQ(fountain->particles().size(), 6u);
    // At 1.05 s a third burst of 3 would make 9, but maxParticles allows 8.
    for (int i = 0; i < 10; ++i)
        e.step(0.05f);
    EXPECT_EQ(fountain->particles().size(), 8u);  // the third burst is cut at the cap
    fountain->stop();
    EXPECT_FALSE(fountain->isEmitting());

    ParticleSystem* drop = makeEmitter(e);
    drop->startSpeed = {0.0f, 0.0f};
    drop->gravity = {0, -10, 0};
    drop->lifetime = {10.0f, 10.0f};
    drop->emit(1);
    // Velocity changes before position within a step, so the fall is 0.25 · (2.5 + 5 + 7.5 + 10) =
    // 6.25 units, where exact motion over 1 s would give 5.
    for (int i = 0; i < 4; ++i)
        e.step(0.25f);  // speeds 2.5, 5, 7.5, 10, each for 0.25 s
    EXPECT_NEAR(drop->particles().at(0).position.y, -6.25f, 1e-4f);
    EXPECT_FALSE(drop->isEmitting());
}

TEST(ParticleSystemTest, ConeSpraysAlongTheObjectsForwardAxis) {
    Engine e;
    ParticleSystem* p = makeEmitter(e);
    // No step follows emit(), so positions are those at birth; with forward on +X the base disc
    // lies in the plane x = 0.
    p->transform().setEulerAngles({0, 90, 0});  // forward is world +X
    p->shape = ParticleSystem::Shape::Cone;
    p->coneAngle = 20.0f;
    p->radius = 0.5f;
    p->emit(200);
    for (const Particle& particle : p->particles()) {
        const float angle =
            glm::degrees(std::acos(glm::dot(glm::normalize(particle.velocity), kRight)));
        EXPECT_LE(angle, 20.0f + 1e-3f);
        EXPECT_NEAR(particle.position.x, 0.0f, 1e-5f);  // on the base disc
        EXPECT_LE(std::hypot(particle.position.y, particle.position.z), 0.5f + 1e-5f);
    }
}

// Paper pieces tumble at their own speed about their own axis and the air slows them; discs
// keep the rotation they never use.
TEST(ParticleSystemTest, PaperTumblesAndDragSlowsIt) {
    Engine e;
    ParticleSystem* paper = makeEmitter(e);
    paper->look = ParticleSystem::Look::Paper;
    paper->spin = {90.0f, 90.0f};
    paper->drag = 0.5f;
    paper->startSpeed = {4.0f, 4.0f};
    paper->lifetime = {10.0f, 10.0f};
    paper->emit(20);
    ParticleSystem* disc = makeEmitter(e);
    disc->startSpeed = {4.0f, 4.0f};
    disc->lifetime = {10.0f, 10.0f};
    disc->emit(1);
    std::vector<Quat> start;
    for (const Particle& piece : paper->particles())
        start.push_back(piece.rotation);

    for (int i = 0; i < 10; ++i)
        e.step(0.1f);
    for (size_t i = 0; i < paper->particles().size(); ++i) {
        const Particle& piece = paper->particles()[i];
        EXPECT_NEAR(glm::length(piece.rotation), 1.0f, 1e-4f);
        // A second at 90 degrees a second: turned a quarter about its axis.
        const Quat turn = piece.rotation * glm::inverse(start[i]);
        EXPECT_NEAR(glm::degrees(glm::angle(turn)), 90.0f, 0.1f);
        // A turn about an axis equals the opposite turn about the reversed axis, hence the
        // absolute value.
        EXPECT_NEAR(std::abs(glm::dot(glm::axis(turn), piece.spinAxis)), 1.0f, 1e-3f);
        // Losing half its speed per second, in tenths: 0.95^10 of it is left.
        EXPECT_NEAR(glm::length(piece.velocity), 4.0f * std::pow(0.95f, 10.0f), 1e-3f);
    }
    EXPECT_NEAR(glm::length(disc->particles()[0].velocity), 4.0f, 1e-4f);
    EXPECT_EQ(disc->particles()[0].rotation, Quat(1, 0, 0, 0));
}

TEST(ParticleSystemTest, SameSeedSameParticlesAndHidingClears) {
    auto run = [](uint64_t seed) {
        EngineOptions options;
        options.seed = seed;
        Engine e(options);
        ParticleSystem* p = makeEmitter(e);
        p->radius = 1.0f;
        p->startSpeed = {1.0f, 4.0f};
        p->lifetime = {1.0f, 2.0f};
        p->emit(50);
        e.step(0.1f);
        std::vector<Vec3> positions;
        for (const Particle& particle : p->particles())
            positions.push_back(particle.position);
        // The positions are copied first, because hiding the object empties the list.
        p->gameObject().setActive(false);
        EXPECT_TRUE(p->particles().empty());
        return positions;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST(ParticleSystemTest, PlayOnEnableAndThePlayOperation) {
    Engine e;
    GameObject* go = e.world().createObject("Hit");
    // Inactive at first, so that burstCount is set before activation starts the effect. The later
    // Play adds 12 to the 12 still alive.
    go->setActive(false);
    auto* p = go->addComponent<ParticleSystem>();
    p->burstCount = 12;
    go->setActive(true);
    EXPECT_EQ(p->particles().size(), 12u);
    EXPECT_TRUE(p->invokeOperation("Play"));
    EXPECT_EQ(p->particles().size(), 24u);
}

}  // namespace
}  // namespace engine
