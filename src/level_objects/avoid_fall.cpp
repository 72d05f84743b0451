/*
 * onStart makes the prop's rigidbody kinematic and keeps it in rb for OnGameStart to release;
 * without a body both do nothing.
 */
#include "level_objects/avoid_fall.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(AvoidFall) {}

void AvoidFall::onStart() {
    rb = gameObject().getComponent<engine::Rigidbody>();
    if (engine::Rigidbody* body = rb.get()) body->setKinematic(true);
}

void AvoidFall::OnGameStart() {
    if (engine::Rigidbody* body = rb.get()) body->setKinematic(false);
}
