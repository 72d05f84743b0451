/*
 * A bomb that stays where it is: it leaves out Drop, so neither a skin's handler nor the carrier
 * hears of its blasts. onContactBegin takes health from a touched enemy or recognises an obstacle,
 * then calls the Explode defined here, which works with the radius and target layer inherited from
 * Bomb.
 */
#include "bombs/presist_bomb.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "level_objects/enemy.h"

#include <glm/gtx/quaternion.hpp>

#include <algorithm>

ENGINE_REGISTER_COMPONENT(PresistBomb) {
    Bomb::describeFields(type);
    type.field("exploseEffectPrefab", &PresistBomb::exploseEffectPrefab);
}

namespace {

constexpr float kGroundRayLength = 50.0f;
constexpr float kForwardPush = 1000.0f;

}  // namespace

void PresistBomb::onContactBegin(const engine::Contact& contact) {
    engine::GameObject* touched = contact.otherObject;
    if (!touched) return;
    // The tag is required for bosses too, unlike in Bomb.
    if (touched->compareTag("Enemy")) {
        Enemy* enemy = GetEnemyParent(&touched->transform());
        // An ordinary enemy at zero health sets off nothing, while a boss still does. Health 0.5
        // with damage 1 ends at 0, not below.
        if (enemy && (enemy->health > 0.0f || enemy->isBoss)) {
            // Straight onto the health, not through TakeHit: no health bar and no death here.
            enemy->health = std::max(enemy->health - damage, 0.0f);
            Explode(enemy->isBoss);
        }
    }
    if (touched->compareTag("Obstacle")) Explode(false);
}

void PresistBomb::Explode(bool /*isBoss*/) {
    engine::RaycastHit hit;
    if (!engine::Physics::raycast(engine(), transform().position(), -engine::kUp, kGroundRayLength,
                                  engine::PhysicsWorld::kAllLayers, hit))
        return;
    // A fresh copy is made for each blast instead of using the carrier's pool, so the effect shows
    // without a carrier.
    if (engine::GameObject* prefab = exploseEffectPrefab.get())
        world().instantiate(*prefab, hit.point, glm::rotation(engine::kForward, hit.normal));
    // BombTarget is not notified, so every body found is released whatever its
    // disableKineticAfterBomb says, and OnHit is not called from here.
    for (engine::Collider* collider :
         engine::Physics::overlapSphere(engine(), hit.point, radius, BOMBTARGET_LAYER)) {
        engine::GameObject& reached = collider->gameObject();
        engine::logf("PresistBomb hit={}", reached.name());
        if (auto* body = reached.getComponent<engine::Rigidbody>()) {
            body->setKinematic(false);
            // Acceleration mode leaves mass out, so light and heavy bodies gain the same forward
            // speed.
            body->addForce(engine::kForward * kForwardPush, engine::ForceMode::Acceleration);
        }
    }
}
