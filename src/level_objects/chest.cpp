/*
 * Replaces parts of Enemy's reaction to damage: a hit goes through the base health count and then
 * starts a scale pulse, while death and hit rewards follow the chest's own rules.
 */
#include "level_objects/chest.h"

#include "engine/physics/rigidbody.h"

ENGINE_REGISTER_COMPONENT(Chest) {
    Enemy::describeFields(type);
}

namespace {

constexpr float kHitScale = 0.9f;
constexpr float kHitSeconds = 0.5f;
constexpr float kEffectHeight = 2.0f;

}  // namespace

void Chest::TakeHit(float damage) {
    Enemy::TakeHit(damage);
    startRoutine(HitAnimation());
}

engine::Routine Chest::HitAnimation() {
    // Overlapping runs each restore the scale they found, which may already be shrunk.
    const engine::Vec3 recorded = transform().localScale();
    transform().setLocalScale(kHitScale * recorded);
    co_await engine::waitSeconds(kHitSeconds);
    transform().setLocalScale(recorded);
}

void Chest::EnterStateDead() {
    hideHealthBar();
    // The animator stays enabled here, unlike in the base version, or the opening animation could
    // not play.
    if (engine::Animator* animation = animator.get()) animation->play("Chest_open");
    if (auto* body = gameObject().getComponent<engine::Rigidbody>()) body->setKinematic(false);
}

void Chest::OnHit() {
    // showHitEffect also adds 5 coins, so this return holds back both the effect and the pay until
    // the chest is open.
    if (state != State::DEAD) return;
    showHitEffect(hipPosition() + kEffectHeight * engine::kUp);
}
