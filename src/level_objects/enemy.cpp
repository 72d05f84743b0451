#include "level_objects/enemy.h"

#include "common/level_session.h"
#include "common/one_shot_sounds.h"
#include "engine/cameras/camera.h"
#include "engine/core/engine.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <limits>
#include <string_view>

ENGINE_REGISTER_COMPONENT(Enemy) {
    Enemy::describeFields(type);
}

namespace {

constexpr float kHitEffectSeconds = 3.0f;
constexpr int32_t kCoinsPerHit = 5;
constexpr float kMovingSpeed = 0.1f;
// How long a fallen figure goes unseen before it is taken away, and the reach around each of its
// bones that counts as the figure (a bone's looks hang at most this far from it).
constexpr float kUnseenSeconds = 1.0f;
constexpr float kBoneReach = 1.0f;
// The child of each ragdoll bone that the animator turns: the bone's meshes hang below it.
constexpr std::string_view kBoneLooks = "Pivot";

// The player's object, or null when the scene has no game controller or player.
engine::GameObject* playerObject() {
    const LevelSession* session = LevelSession::current();
    return session ? session->currentPlayerObject() : nullptr;
}

}  // namespace

void Enemy::onStart() {
    originalHealth = health;
    animator = gameObject().getComponent<engine::Animator>();
    if (!isBoss) hideHealthBar();
    state = State::IDLE;
    startRoutine(CheckPlayerPos());
    if (!isBoss && leavesOnceOutOfSight) startRoutine(RemoveOnceFallenOutOfSight());
}

engine::Routine Enemy::CheckPlayerPos() {
    while (state != State::DEAD) {
        if (state == State::IDLE && distanceFromPlayer() < runDistance) {
            ChangeState(State::RUNNING);
        } else if ((state == State::IDLE || state == State::RUNNING) &&
                   distanceFromPlayer() < attackDistance) {
            ChangeState(State::ATTACK);
        }
        co_await engine::nextFrame;
    }
}

engine::Routine Enemy::MoveTo(engine::Ref<engine::GameObject> target) {
    while (state == State::RUNNING && target) {
        const engine::Vec3 goal = target->transform().position();
        const engine::Vec3 position = transform().position();
        if (glm::distance(position, goal) <= attackDistance) break;
        transform().setPosition(engine::moveTowards(position, goal, runSpeed * time().deltaTime));
        transform().lookAt(goal);
        co_await engine::nextFrame;
    }
}

engine::Routine Enemy::RemoveOnceFallenOutOfSight() {
    std::vector<engine::Ref<engine::GameObject>> bones;
    for (engine::Rigidbody* body : gameObject().getComponentsInChildren<engine::Rigidbody>())
        bones.emplace_back(&body->gameObject());
    if (bones.empty()) bones.emplace_back(&gameObject());
    engine::GameObject* hipBone = hip.get();
    const engine::Ref<engine::Rigidbody> hipBody =
        hipBone ? hipBone->getComponent<engine::Rigidbody>() : nullptr;
    float unseen = 0.0f;
    while (unseen < kUnseenSeconds) {
        co_await engine::nextFrame;
        const engine::Rigidbody* body = hipBody.get();
        const bool fallen = state == State::DEAD || (body && !body->isKinematic());
        // Without a camera nobody watches, and nothing is taken away.
        const engine::Camera* camera = fallen ? engine::Camera::main(world()) : nullptr;
        const bool seen = !camera || std::any_of(bones.begin(), bones.end(), [&](const auto& bone) {
            return bone && camera->sees(bone->transform().position(), kBoneReach);
        });
        unseen = seen ? 0.0f : unseen + time().deltaTime;
    }
    world().destroy(gameObject());
}

void Enemy::ChangeState(State newState) {
    state = newState;
    switch (newState) {
        case State::RUNNING:
            EnterStateRunning();
            break;
        case State::ATTACK:
            EnterStateAttack();
            break;
        case State::DEAD:
            EnterStateDead();
            break;
        case State::IDLE:
            break;
    }
}

void Enemy::EnterStateRunning() {
    if (engine::Animator* animation = animator.get()) animation->play(runningAnimation);
    if (engine::GameObject* player = playerObject()) startRoutine(MoveTo(player));
}

void Enemy::EnterStateAttack() {
    const int32_t choice =
        engine().random().range(0, static_cast<int32_t>(attackAnimations.size()));
    if (engine::Animator* animation = animator.get())
        animation->play(attackAnimations[static_cast<size_t>(choice)]);
}

void Enemy::EnterStateDead() {
    hideHealthBar();
    // From here on the ragdoll moves under physics alone: limbs that no blast has released yet
    // (a boss keeps them all posed until it dies) go free too, so the blast that kills it throws
    // the whole body. The animator posed only each bone's looks, never its body; the looks go
    // back onto the bodies, or a limb of two bones would be drawn apart at its joint once the
    // joint bends from the pose the animator left.
    if (engine::Animator* animation = animator.get()) animation->setEnabled(false);
    for (engine::Rigidbody* body : gameObject().getComponentsInChildren<engine::Rigidbody>()) {
        if (engine::Transform* looks = body->transform().find(kBoneLooks)) {
            looks->setLocalPosition(engine::Vec3(0.0f));
            looks->setLocalRotation(engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
        body->setKinematic(false);
    }
    if (OneShotSounds* sound = OneShotSounds::current())
        sound->PlayEffect(OneShotSounds::Effect::Hit);
}

void Enemy::TakeHit(float damage) {
    health = std::max(health - damage, 0.0f);
    // An enemy that started without health shows an empty bar, not one drawn from NaN.
    if (engine::UiSlider* bar = HealthBar.get())
        bar->setValue(originalHealth > 0.0f ? health / originalHealth : 0.0f);
    if (state != State::DEAD && health <= 0.0f) ChangeState(State::DEAD);
}

void Enemy::OnHit() {
    showHitEffect(hipPosition());
}

void Enemy::UpdateOriginalHealth(float newHealth) {
    originalHealth = newHealth;
    health = newHealth;
}

float Enemy::distanceFromPlayer() const {
    // Without a player nothing is ever near.
    engine::GameObject* player = playerObject();
    if (!player) return std::numeric_limits<float>::infinity();
    return glm::distance(transform().position(), player->transform().position());
}

bool Enemy::isMoving() const {
    engine::GameObject* bone = hip.get();
    auto* body = bone ? bone->getComponent<engine::Rigidbody>() : nullptr;
    return body && glm::length(body->velocity()) > kMovingSpeed;
}

void Enemy::hideHealthBar() {
    if (engine::UiSlider* bar = HealthBar.get()) bar->gameObject().setActive(false);
}

engine::Vec3 Enemy::hipPosition() const {
    if (engine::GameObject* bone = hip.get()) return bone->transform().position();
    return transform().position();
}

void Enemy::showHitEffect(const engine::Vec3& position) {
    if (engine::GameObject* prefab = HitParticlePrefab.get()) {
        engine::GameObject* effect = world().instantiate(*prefab);
        effect->transform().setPosition(position);
        effect->transform().setLocalScale(engine::Vec3(1.0f));
        world().destroy(*effect, kHitEffectSeconds);
    }
    if (LevelSession* session = LevelSession::current()) session->AddCoin(kCoinsPerHit);
}
