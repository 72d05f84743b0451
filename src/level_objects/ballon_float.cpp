/*
 * onStart looks the rigidbody up once and fixedUpdate pushes it along world up by floatForce; an
 * object without a body gets no lift.
 */
#include "level_objects/ballon_float.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(BallonFloat) {
    type.field("floatForce", &BallonFloat::floatForce);
}

void BallonFloat::onStart() {
    rb = gameObject().getComponent<engine::Rigidbody>();
}

void BallonFloat::fixedUpdate() {
    if (engine::Rigidbody* body = rb.get())
        body->addForce(engine::kUp * floatForce, engine::ForceMode::Force);
}
