#pragma once

#include "engine/core/component.h"

class Enemy;

// On a boss's body part: the first time the part of the dead boss hits the ground, an effect
// shows where it lands and the hit sound plays.
class HitGroundEffect : public engine::Component {
    ENGINE_COMPONENT(HitGroundEffect)
  public:
    engine::Ref<engine::GameObject> hitEffectPrefab;

    void onStart() override;
    void onContactBegin(const engine::Contact& contact) override;
    static Enemy* getEnemyParent(engine::Transform* obj);

    bool hasHit() const { return isHit; }

  private:
    bool isHit = false;
    engine::Ref<Enemy> myEnemy;
};
