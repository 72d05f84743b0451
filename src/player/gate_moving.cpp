/*
 * Looks up the object's Animator once at start and gives it the configured speed; later changes to
 * animatorSpeed are not passed on.
 */
#include "player/gate_moving.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(GateMoving) {
    type.field("animatorSpeed", &GateMoving::animatorSpeed, engine::kSpeedRange);
}

void GateMoving::onStart() {
    animator = gameObject().getComponent<engine::Animator>();
    if (engine::Animator* found = animator.get()) found->speed = animatorSpeed;
}
