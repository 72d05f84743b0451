/*
 * Marks the landing of a dead boss's part with an effect and a sound, once per component. onStart
 * finds the Enemy above the part, and onContactBegin checks it at each contact until isHit is set.
 */
#include "bombs/hit_ground_effect.h"

#include "bombs/bomb.h"
#include "common/one_shot_sounds.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "level_objects/enemy.h"

#include <glm/gtx/quaternion.hpp>

ENGINE_REGISTER_COMPONENT(HitGroundEffect) {
    type.field("hitEffectPrefab", &HitGroundEffect::hitEffectPrefab);
}

namespace {

constexpr float kGroundRayLength = 50.0f;
constexpr float kEffectScale = 3.0f;

}  // namespace

void HitGroundEffect::onStart() {
    myEnemy = getEnemyParent(&transform());
}

Enemy* HitGroundEffect::getEnemyParent(engine::Transform* obj) {
    return Bomb::GetEnemyParent(obj);
}

void HitGroundEffect::onContactBegin(const engine::Contact& contact) {
    const Enemy* enemy = myEnemy.get();
    // Touching the ground while the boss lives does not use up the one landing, since isHit is set
    // after these checks.
    if (isHit || !enemy || !enemy->isBoss || enemy->health > 0.0f) return;
    if (!contact.otherObject || !contact.otherObject->compareTag("Ground")) return;
    // Set before the effect is attempted, so a missing template or a ray that finds nothing still
    // counts as the landing, and the sound plays either way.
    isHit = true;
    engine::RaycastHit hit;
    engine::GameObject* prefab = hitEffectPrefab.get();
    if (prefab &&
        engine::Physics::raycast(engine(), transform().position(), -engine::kUp, kGroundRayLength,
                                 engine::PhysicsWorld::kAllLayers, hit)) {
        engine::GameObject* effect =
            world().instantiate(*prefab, hit.point, glm::rotation(engine::kForward, hit.normal));
        // Replaces the template's own scale instead of multiplying it.
        effect->transform().setLocalScale(engine::Vec3(kEffectScale));
    }
    if (OneShotSounds* sound = OneShotSounds::current())
        sound->PlayEffect(OneShotSounds::Effect::Hit);
}
