#pragma once

#include "common/bomb_skin.h"
#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

#include <cstdint>
#include <memory>
#include <vector>

class Enemy;
class Magnet;
class ObjectPool;

// On every bomb copy: the selected skin's look, contacts that explode it on enemies and
// obstacles, coins collected through its trigger, explosions, and the boss-fight throw.
class Bomb : public engine::Component {
    ENGINE_COMPONENT(Bomb)
  public:
    float radius = 1.0f;
    float power = 35000.0f;
    float damage = 1.0f;
    float throwSpeed = 50.0f;
    float range = 5000.0f;
    std::vector<engine::Ref<BombSkin>> bombSkinList;
    engine::Ref<BombSkin> activeBombSkin;
    float xSize = 0.85f;
    float ySize = 0.91f;
    float zSize = 0.94f;

    void onStart() override;
    void onContactBegin(const engine::Contact& contact) override;
    void onTriggerEnter(engine::Collider& other) override;

    virtual void Explode(bool isBoss);
    void Drop();
    void ThrowToBombTarget(const std::vector<engine::Ref<Enemy>>& enemyList,
                           engine::GameObject& center, float searchRadius);
    Enemy* findBoss(const std::vector<engine::Ref<Enemy>>& enemyList) const;
    engine::Routine ThrowTo(engine::Ref<engine::GameObject> obj);
    void MoveTo(engine::Vec3 pos);
    engine::Routine MoveToEnumerator(engine::Vec3 pos);
    static Enemy* GetEnemyParent(engine::Transform* obj);

    // The designer fields, for the registration of Bomb and of the kinds derived from it.
    template <typename T>
    static void describeFields(engine::ComponentTypeBuilder<T>& type) {
        type.field("radius", &Bomb::radius)
            .field("power", &Bomb::power)
            .field("damage", &Bomb::damage)
            .field("throwSpeed", &Bomb::throwSpeed, engine::kSpeedRange)
            .field("range", &Bomb::range)
            .field("bombSkinList", &Bomb::bombSkinList)
            .field("activeBombSkin", &Bomb::activeBombSkin)
            .field("xSize", &Bomb::xSize)
            .field("ySize", &Bomb::ySize)
            .field("zSize", &Bomb::zSize);
    }

    // Gives `instance` back to `pool` after `delay` seconds of game time. The routine runs on the
    // player, which outlives every bomb, so hiding the exploded bomb cannot strand the effect;
    // without an active player it runs on the effect object itself.
    void ReturnInstanceDelay(std::shared_ptr<ObjectPool> pool,
                             engine::Ref<engine::GameObject> instance, float delay);
    static engine::Routine ReturnInstanceDelayImpl(std::shared_ptr<ObjectPool> pool,
                                                   engine::Ref<engine::GameObject> instance,
                                                   float delay);

  protected:
    uint32_t BOMBTARGET_LAYER = 64;
    uint32_t GROUND_LAYER = 256;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<Magnet> magnet;

  private:
    // One step of a flight at throwSpeed towards `target`; false, without moving, once the bomb
    // is within 0.1 units of it.
    bool stepTowards(const engine::Vec3& target);

    [[maybe_unused]] bool isExplosed = false;  // a field of the bomb that nothing reads yet
};
