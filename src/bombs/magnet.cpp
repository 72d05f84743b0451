/*
 * Adds force towards the level's vehicle each frame until the bomb is close, then makes its body
 * kinematic. The vehicle is looked up once in onStart; Bomb's throw stops the pull through
 * isEnabled.
 */
#include "bombs/magnet.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <cmath>

ENGINE_REGISTER_COMPONENT(Magnet) {
    type.field("isEnabled", &Magnet::isEnabled);
}

void Magnet::onStart() {
    rb = gameObject().getComponent<engine::Rigidbody>();
    if (const LevelSession* session = LevelSession::current())
        AttractTo = session->currentPlayerObject();
}

void Magnet::update() {
    if (!isEnabled) return;
    engine::GameObject* target = AttractTo.get();
    engine::Rigidbody* body = rb.get();
    if (!target || !body) return;
    const engine::Vec3 d = target->transform().position() - transform().position();
    // Height is ignored, so an offset of (0.3, 4, 0.4) counts as 0.5 and settles. Returning here
    // also keeps a zero vector away from normalize.
    if (std::sqrt(d.x * d.x + d.z * d.z) < 1.0f) {
        body->setKinematic(true);
        return;
    }
    body->addForce(glm::normalize(d) * forceFactor * time().smoothDeltaTime);
}
