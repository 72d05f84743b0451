/*
 * Prepares one body for a blast: Bomb::Explode calls NotifyExplode before adding its force, and
 * the hit is passed up to the Enemy.
 */
#include "bombs/bomb_target.h"

#include "engine/content/registry.h"
#include "level_objects/enemy.h"

ENGINE_REGISTER_COMPONENT(BombTarget) {
    type.field("disableKineticAfterBomb", &BombTarget::disableKineticAfterBomb);
}

void BombTarget::onStart() {
    rb = gameObject().getComponent<engine::Rigidbody>();
}

void BombTarget::NotifyExplode() {
    if (disableKineticAfterBomb) {
        // A kinematic body does not react to forces, so it must be released before the push.
        if (engine::Rigidbody* body = rb.get()) body->setKinematic(false);
    }
    if (Enemy* enemy = gameObject().getComponentInParent<Enemy>()) enemy->OnHit();
}
