#pragma once

#include "bombs/bomb_carrier.h"
#include "bombs/object_pool.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/paths/road_path.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Bomb;
class Enemy;
class PowerupTruck;

// The player's vehicle: the bomb count, the displayed stack (at most 400 bombs, in a pile pulled
// in by magnets or in a truck's grid), gates and pickups entering its trigger, road following and
// the boss-fight throwing.
class Player : public BombCarrier {
    ENGINE_COMPONENT(Player)
  public:
    static constexpr int32_t kDisplayCap = 400;

    float speed = 5.0f;
    engine::Ref<engine::GameObject> bombPrefab;
    int32_t bombValue = 0;
    std::shared_ptr<ObjectPool> bombPrefabPool;
    engine::Ref<engine::GameObject> groundEffect;
    engine::Ref<engine::GameObject> ChangeTextHolder;
    engine::Ref<engine::GameObject> changeTextPrefab;
    int32_t remainBombInBossFight = 0;

    void onCreate() override;
    void onStart() override;
    // Gates and truck pickups entering the vehicle's trigger volume.
    void onTriggerEnter(engine::Collider& other) override;

    void UpdateBomb(int32_t newValue);
    void AddBomb(int32_t newValue);
    void ReduceBomb(int32_t newValue);
    void DropBomb(engine::GameObject* bomb) override;
    void ReturnBomb(engine::GameObject& bomb);
    void UpdateBombValue(int32_t newValue);
    int32_t ActualToDisplay(int32_t count) const;
    engine::Vec3 GetVerticalOffset(int32_t count) const;
    int32_t GetBombListCount() const;
    engine::Vec3 GetBombPosOnTruck(const PowerupTruck& truck, int32_t index,
                                   const Bomb& bomb) const;
    void MoveBombToTruck(PowerupTruck* truck);
    const std::vector<engine::Ref<engine::GameObject>>& bombs() const { return bombList; }

    // The vehicle of the running level; null when no level runs or it has none.
    static Player* current();

    // Lateral offset of the vehicle from the road's centre line.
    float offsetX() const;
    void setOffsetX(float value);
    void StartFollow();
    void StopFollow();

    engine::Routine BossFight(std::vector<engine::Ref<Enemy>> enemyList,
                              engine::Ref<engine::GameObject> target, float radius);
    void StartBossFight(std::vector<engine::Ref<Enemy>> enemyList,
                        engine::Ref<engine::GameObject> target, float radius);
    // Whether the boss-fight throwing started by StartBossFight is still under way.
    bool isThrowing() const { return bossFightRoutine.isRunning(); }
    bool isAllBossHealthZero(const std::vector<engine::Ref<Enemy>>& enemyList) const;
    Enemy* findBoss(const std::vector<engine::Ref<Enemy>>& enemyList) const;

  private:
    // Copies the pop-up template under ChangeTextHolder and plays `text` on it.
    void showChange(const std::string& text);

    engine::Ref<engine::PathFollower> splineFollower;
    std::vector<engine::Ref<engine::GameObject>> bombList;
    engine::Ref<engine::GameObject> explosionPrefab;
    engine::Ref<PowerupTruck> currentTruck;
    engine::RoutineHandle bossFightRoutine;
};
