#pragma once

#include "engine/anim/animation.h"
#include "engine/content/registry.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"
#include "engine/ui/slider.h"

#include <array>
#include <string>
#include <vector>

// A figure along the road or in the boss zone: idles, runs at the vehicle, attacks, takes hits
// from bombs and dies into its ragdoll.
class Enemy : public engine::Component {
    ENGINE_COMPONENT(Enemy)
  public:
    enum class State : int32_t { IDLE = 0, RUNNING = 1, ATTACK = 2, DEAD = 3 };

    State state = State::IDLE;
    engine::Ref<engine::UiSlider> HealthBar;
    bool isBoss = false;
    engine::Ref<engine::GameObject> hip;  // ragdoll hip bone, carries a body
    engine::Ref<engine::GameObject> HitParticlePrefab;
    float runDistance = 15.0f;
    float runSpeed = 10.0f;
    float attackDistance = 5.0f;
    float health = 1.0f;

    void onStart() override;

    virtual void TakeHit(float damage);
    virtual void EnterStateDead();
    virtual void OnHit();
    void UpdateOriginalHealth(float newHealth);
    void ChangeState(State newState);
    void EnterStateRunning();
    void EnterStateAttack();
    float distanceFromPlayer() const;
    bool isMoving() const;
    float originalHealthValue() const { return originalHealth; }

    // The designer fields, for the registration of Enemy and of the kinds derived from it.
    template <typename T>
    static void describeFields(engine::ComponentTypeBuilder<T>& type) {
        type.field("state", &Enemy::state)
            .field("HealthBar", &Enemy::HealthBar)
            .field("isBoss", &Enemy::isBoss)
            .field("hip", &Enemy::hip)
            .field("HitParticlePrefab", &Enemy::HitParticlePrefab)
            .field("runDistance", &Enemy::runDistance)
            .field("runSpeed", &Enemy::runSpeed, engine::kSpeedRange)
            .field("attackDistance", &Enemy::attackDistance)
            .field("health", &Enemy::health);
    }

  protected:
    // Hides the health bar's object, when there is a bar.
    void hideHealthBar();
    // World position of the hip bone (the enemy's own position when there is no hip).
    engine::Vec3 hipPosition() const;
    // A copy of HitParticlePrefab at `position` for 3 seconds, and 5 coins for the level.
    void showHitEffect(const engine::Vec3& position);

    engine::Ref<engine::Animator> animator;
    // Whether the figure is taken away once it has fallen out of sight (a chest stays put).
    bool leavesOnceOutOfSight = true;

  private:
    engine::Routine CheckPlayerPos();
    engine::Routine MoveTo(engine::Ref<engine::GameObject> target);
    // A fallen figure that is not a boss (dead, or its hip blown free) is taken away once the
    // main camera has seen none of its bones for a moment: blown off screen or left behind, its
    // ragdoll would otherwise go on simulating for the rest of the level.
    engine::Routine RemoveOnceFallenOutOfSight();

    float originalHealth = 0.0f;
    std::string runningAnimation = "run";
    std::vector<std::string> attackAnimations{"attack1", "attack2", "attack3",
                                              "attack4", "attack5", "attack6"};
};

template <>
struct engine::EnumNames<Enemy::State> {
    static constexpr std::array names{"IDLE", "RUNNING", "ATTACK", "DEAD"};
};
