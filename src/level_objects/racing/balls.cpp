/*
 * Runs one of two behaviours chosen by controller: catching and throwing down bodies, or sinking
 * after a touch. Contacts start the delayed steps as routines, and a caught body reaches StopBall
 * through rb.
 */
#include "level_objects/racing/balls.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

using Racing::balls;

ENGINE_REGISTER_COMPONENT(balls) {
    type.field("controller", &balls::controller);
}

namespace Racing {

namespace {

constexpr float kPassThroughSeconds = 1.0f;
constexpr float kHoldSeconds = 0.5f;
constexpr float kThrowDownImpulse = 150.0f;
constexpr float kSinkDelay = 0.7f;

}  // namespace

void balls::onStart() {
    const engine::Vec3 local = transform().localPosition();
    // Set before the early return because the sinking ball, which is not a controller, is the one
    // that needs it.
    newPos = engine::Vec3(local.x, kSunkHeight, local.z);
    if (!controller) return;
    startRoutine(startFunc());
    if (transform().childCount() > 0)
        rend = transform().child(0)->gameObject().getComponent<engine::MeshRenderer>();
    engine::Random& random = engine().random();
    randonColor = engine::Color(random.range(0.0f, 1.0f), random.range(0.0f, 1.0f),
                                random.range(0.0f, 1.0f), 1.0f);
    if (engine::MeshRenderer* renderer = rend.get()) renderer->setColor(randonColor);
}

engine::Routine balls::startFunc() {
    colls = gameObject().getComponent<engine::BoxCollider>();
    // A trigger reports overlaps but does not block, so bodies pass through until the box turns
    // solid again.
    if (engine::BoxCollider* box = colls.get()) box->setTrigger(true);
    co_await engine::waitSeconds(kPassThroughSeconds);
    if (engine::BoxCollider* box = colls.get()) box->setTrigger(false);
}

void balls::onContactBegin(const engine::Contact& contact) {
    if (!contact.otherCollider) return;
    const engine::GameObject& other = contact.otherCollider->gameObject();
    if (controller) {
        engine::Rigidbody* body = contact.otherCollider->attachedRigidbody();
        if (!other.compareTag("enemy") || !body) return;
        rb = body;
        // Kinematic holds the body against forces until StopBall frees it after 0.5 seconds. The
        // pass-through started below lasts 1 second, which leaves the thrown body another half
        // second to fall clear of the box.
        body->setKinematic(true);
        startRoutine(StopBall());
        startRoutine(startFunc());
    } else if (other.compareTag("Player") || other.compareTag("AI")) {
        startRoutine(MoveAfter(kSinkDelay));
    }
}

engine::Routine balls::StopBall() {
    co_await engine::waitSeconds(kHoldSeconds);
    if (engine::Rigidbody* body = rb.get()) {
        // The body must be dynamic again before the impulse, since a kinematic body does not
        // respond to forces.
        body->setKinematic(false);
        body->addForce(-engine::kUp * kThrowDownImpulse, engine::ForceMode::Impulse);
    }
}

engine::Routine balls::MoveAfter(float delay) {
    co_await engine::waitSeconds(delay);
    Move();
}

void balls::Move() {
    transform().setLocalPosition(newPos);
}

}  // namespace Racing
