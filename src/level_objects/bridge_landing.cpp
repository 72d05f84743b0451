/*
 * Narrows each new contact down to a boss with no health left, then raises the damping on the
 * bodies found under that boss.
 */
#include "level_objects/bridge_landing.h"

#include "bombs/bomb.h"
#include "engine/content/registry.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "level_objects/enemy.h"

#include <algorithm>

ENGINE_REGISTER_COMPONENT(BridgeLanding) {
    type.field("drag", &BridgeLanding::drag).field("angularDrag", &BridgeLanding::angularDrag);
}

void BridgeLanding::onContactBegin(const engine::Contact& contact) {
    if (!contact.otherObject || !contact.otherObject->compareTag("Enemy")) return;
    Enemy* enemy = Bomb::GetEnemyParent(&contact.otherObject->transform());
    if (!enemy || !enemy->isBoss || enemy->health > 0.0f) return;
    for (engine::Rigidbody* body :
         enemy->gameObject().getComponentsInChildren<engine::Rigidbody>(true)) {
        // Taking the larger value keeps a body's own stronger drag and makes repeated contacts
        // harmless: with drag 20, a body at 5 goes to 20 and one at 30 stays.
        body->setDrag(std::max(body->drag(), drag));
        body->setAngularDrag(std::max(body->angularDrag(), angularDrag));
    }
}
