/*
 * Turns a carried bomb's contacts into blasts: onContactBegin decides whether the touch counts,
 * Explode finds the ground below, borrows an effect and pushes the bodies in reach, and Drop then
 * tells the skin's handler and the carrier. onStart fills the body, magnet and active skin that
 * the later steps read, and each step tolerates a missing one. The boss-fight throw moves the bomb
 * frame by frame in a routine with its body kinematic, until ThrowTo hands it back to physics.
 * Borrowed effects go back to their pool through a delayed routine that does not belong to the
 * bomb.
 */
#include "bombs/bomb.h"

#include "bombs/bomb_carrier.h"
#include "bombs/bomb_drop_handler.h"
#include "bombs/bomb_target.h"
#include "bombs/magnet.h"
#include "bombs/object_pool.h"
#include "common/one_shot_sounds.h"
#include "common/saved_progress.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "level_objects/coin.h"
#include "level_objects/enemy.h"

#include <glm/gtx/quaternion.hpp>

#include <limits>

ENGINE_REGISTER_COMPONENT(Bomb) {
    Bomb::describeFields(type);
}

namespace {

constexpr float kGroundRayLength = 50.0f;
constexpr float kForceScale = 300.0f;
constexpr float kCentreBehindHit = 1.5f;
constexpr float kUpwardModifier = 3.0f;
constexpr float kEffectSeconds = 2.0f;
constexpr float kThrowSpeedVariation = 3.0f;
constexpr float kArrivalDistance = 0.1f;

// Owns the return routine of an effect when there is no player to run it.
class PooledEffectTimer : public engine::Component {
    ENGINE_COMPONENT(PooledEffectTimer)
};

}  // namespace

void Bomb::onStart() {
    rb = gameObject().getComponent<engine::Rigidbody>();
    magnet = gameObject().getComponent<Magnet>();
    const int32_t selected = SavedProgress::SelectedBomb();
    // Shows the skin whose id equals the saved selection and hides the other listed ones. If no id
    // matches, all are hidden and activeBombSkin keeps the value it was given as a field.
    for (const engine::Ref<BombSkin>& skin : bombSkinList) {
        BombSkin* entry = skin.get();
        if (!entry) continue;
        const bool isSelected = entry->bombSkinId == selected;
        entry->gameObject().setActive(isSelected);
        if (isSelected) activeBombSkin = entry;
    }
    // Each copy gets its own speed, from 47 to 53 for the default 50, so bombs thrown together
    // spread out in flight.
    throwSpeed += engine().random().range(-kThrowSpeedVariation, kThrowSpeedVariation);
}

void Bomb::onContactBegin(const engine::Contact& contact) {
    engine::GameObject* touched = contact.otherObject;
    if (!touched) return;
    Enemy* enemy = GetEnemyParent(&touched->transform());
    // A part of a boss counts without the Enemy tag, while an ordinary enemy's part must carry it.
    if (touched->compareTag("Enemy") || (enemy && enemy->isBoss)) {
        // A boss is still hit and blasted at zero health, so further bombs keep pushing its body.
        if (enemy && (enemy->health > 0.0f || enemy->isBoss)) {
            enemy->TakeHit(damage);
            Explode(enemy->isBoss);
        }
        // A dead ordinary enemy still costs a bomb.
        Drop();
    }
    if (touched->compareTag("Obstacle")) {
        Explode(false);
        Drop();
    }
}

void Bomb::onTriggerEnter(engine::Collider& other) {
    engine::GameObject& entered = other.gameObject();
    if (!entered.compareTag("Coin")) return;
    if (Coin* coin = entered.getComponent<Coin>()) coin->OnCollectCoin();
}

void Bomb::Explode(bool isBoss) {
    engine::RaycastHit hit;
    // The blast is anchored to whatever lies within 50 units straight below. With nothing there,
    // no effect, push or sound follows, yet onContactBegin still drops the bomb.
    if (!engine::Physics::raycast(engine(), transform().position(), -engine::kUp, kGroundRayLength,
                                  engine::PhysicsWorld::kAllLayers, hit))
        return;

    // Without an explosion pool (the selected skin has no effect) the blast goes on unseen.
    BombCarrier* carrier = BombCarrier::current();
    if (carrier && carrier->explosionPrefabPool) {
        if (engine::GameObject* effect = carrier->explosionPrefabPool->GetInstance()) {
            // Turns the effect's forward axis onto the surface normal, so on level ground it
            // points straight up.
            effect->transform().setPositionAndRotation(hit.point,
                                                       glm::rotation(engine::kForward, hit.normal));
            // The effect is only borrowed; without this return the pool would have to make a new
            // copy for each later blast.
            ReturnInstanceDelay(carrier->explosionPrefabPool, effect, kEffectSeconds);
        }
    }

    // Bodies are selected around the ground hit, but the push starts 1.5 units behind it, which
    // drives them forwards as well as outwards.
    const engine::Vec3 centre = hit.point - kCentreBehindHit * engine::kForward;
    for (engine::Collider* collider :
         engine::Physics::overlapSphere(engine(), hit.point, radius, BOMBTARGET_LAYER)) {
        engine::GameObject& reached = collider->gameObject();
        auto* body = reached.getComponent<engine::Rigidbody>();
        if (!body) continue;
        // Notified first, so a limb released here is pushed by this blast.
        if (BombTarget* target = reached.getComponent<BombTarget>()) target->NotifyExplode();
        // The default power gives 35000 * 300 = 10,500,000 as the force. Bosses get no upward
        // modifier, so their bodies are not given the extra lift.
        body->addExplosionForce(power * kForceScale, centre, radius,
                                isBoss ? 0.0f : kUpwardModifier, engine::ForceMode::Force);
    }

    OneShotSounds* sound = OneShotSounds::current();
    if (sound && activeBombSkin && activeBombSkin->bombSound)
        sound->PlayOneShot(activeBombSkin->bombSound);
}

// The handler is told before the carrier, so it acts on the bomb before the carrier does anything
// with it. A skin without a handler just skips that step.
void Bomb::Drop() {
    if (BombSkin* skin = activeBombSkin.get()) {
        if (auto* handler = skin->gameObject().getComponent<BombDropHandler>())
            handler->OnDropBomb();
    }
    if (BombCarrier* carrier = BombCarrier::current()) carrier->DropBomb(&gameObject());
}

// Aims at the living enemy with the least health in the sphere: of healths 0, 3 and 2, the one
// with 2 is chosen. If none there is alive, the first boss in enemyList is the target. An empty
// sphere ends the call before the boss is considered, and the bomb stays untouched.
void Bomb::ThrowToBombTarget(const std::vector<engine::Ref<Enemy>>& enemyList,
                             engine::GameObject& center, float searchRadius) {
    const std::vector<engine::Collider*> found = engine::Physics::overlapSphere(
        engine(), center.transform().position(), searchRadius, BOMBTARGET_LAYER);
    if (found.empty()) return;

    engine::GameObject* best = nullptr;
    float bestHealth = std::numeric_limits<float>::infinity();
    for (engine::Collider* collider : found) {
        Enemy* enemy = GetEnemyParent(&collider->transform());
        // The strict comparison keeps the first collider among equals, so an enemy found through
        // several limbs is aimed at by the first of them.
        if (enemy && enemy->health > 0.0f && enemy->health < bestHealth) {
            best = &collider->gameObject();
            bestHealth = enemy->health;
        }
    }
    if (!best) {
        if (Enemy* boss = findBoss(enemyList)) best = boss->hip.get();
    }
    if (!best) return;

    // Left on, the magnet would pull the bomb back towards the vehicle once the flight has made
    // its body dynamic again.
    if (Magnet* pull = magnet.get()) pull->isEnabled = false;
    if (engine::Rigidbody* body = rb.get()) {
        // Gravity and the freed constraints matter after the flight, when ThrowTo ends the
        // kinematic state and the bomb can fall and turn.
        body->setUseGravity(true);
        body->setKinematic(true);
        body->setConstraints(engine::RigidbodyConstraints::None);
        // Flying, the bomb reports what it meets without shoving it: a kinematic body would
        // push a released ragdoll ahead of it for as long as it chases its target.
        body->setContactResponse(false);
    }
    startRoutine(ThrowTo(best));
}

// Health plays no part here, so a boss at zero health is returned too; null entries are skipped.
Enemy* Bomb::findBoss(const std::vector<engine::Ref<Enemy>>& enemyList) const {
    for (const engine::Ref<Enemy>& entry : enemyList)
        if (Enemy* enemy = entry.get(); enemy && enemy->isBoss) return enemy;
    return nullptr;
}

// The step scales with frame time: at speed 50 and a frame of 0.02 s the bomb covers up to 1 unit.
bool Bomb::stepTowards(const engine::Vec3& target) {
    const engine::Vec3 position = transform().position();
    if (glm::distance(position, target) <= kArrivalDistance) return false;
    transform().setPosition(engine::moveTowards(position, target, throwSpeed * time().deltaTime));
    return true;
}

// The target is held as a Ref and its position read anew each frame, so the bomb follows a moving
// limb and notices when the object is gone.
engine::Routine Bomb::ThrowTo(engine::Ref<engine::GameObject> obj) {
    // A target destroyed in flight ends the flight where the bomb is.
    while (obj && stepTowards(obj->transform().position()))
        co_await engine::nextFrame;
    // Both ways out of the loop pass here, arrival and a lost target, so the body does not stay
    // kinematic or without contact response.
    if (engine::Rigidbody* body = rb.get()) {
        body->setKinematic(false);
        body->setContactResponse(true);
    }
}

// Unlike the throw, this leaves the magnet and the body's settings as they are and changes only
// the position.
void Bomb::MoveTo(engine::Vec3 pos) {
    startRoutine(MoveToEnumerator(pos));
}

engine::Routine Bomb::MoveToEnumerator(engine::Vec3 pos) {
    while (stepTowards(pos))
        co_await engine::nextFrame;
}

// Contacts and overlaps report limbs, so the search climbs the parents to the Enemy they belong
// to. Null in gives null out.
Enemy* Bomb::GetEnemyParent(engine::Transform* obj) {
    return obj ? obj->gameObject().getComponentInParent<Enemy>() : nullptr;
}

void Bomb::ReturnInstanceDelay(std::shared_ptr<ObjectPool> pool,
                               engine::Ref<engine::GameObject> instance, float delay) {
    engine::GameObject* effect = instance.get();
    if (!effect) return;
    engine::Component* owner = BombCarrier::current();
    if (!owner || !owner->gameObject().activeInHierarchy()) {
        owner = effect->getComponent<PooledEffectTimer>();
        // The timer stays on the effect, so a copy reused from the pool finds it again instead of
        // gaining another.
        if (!owner) owner = effect->addComponent<PooledEffectTimer>();
    }
    owner->startRoutine(ReturnInstanceDelayImpl(std::move(pool), instance, delay));
}

// The routine's own shared_ptr keeps the pool alive through the wait, while the effect is looked
// up afterwards because it may have been destroyed meanwhile.
engine::Routine Bomb::ReturnInstanceDelayImpl(std::shared_ptr<ObjectPool> pool,
                                              engine::Ref<engine::GameObject> instance,
                                              float delay) {
    co_await engine::waitSeconds(delay);
    engine::GameObject* effect = instance.get();
    if (!effect) co_return;
    // ReturnInstance hides the copy as well; this call covers the case of a null pool.
    effect->setActive(false);
    if (pool) pool->ReturnInstance(*effect);
}
