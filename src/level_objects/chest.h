#pragma once

#include "engine/core/routine.h"
#include "level_objects/enemy.h"

// An enemy kind that pulses when hit, opens when broken and pays for explosions only once open.
class Chest : public Enemy {
    ENGINE_COMPONENT(Chest)
  public:
    Chest() { leavesOnceOutOfSight = false; }

    void TakeHit(float damage) override;
    void EnterStateDead() override;
    void OnHit() override;

  private:
    engine::Routine HitAnimation();
};
