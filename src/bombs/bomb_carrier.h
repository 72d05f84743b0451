#pragma once

#include "bombs/object_pool.h"
#include "engine/core/component.h"

#include <memory>

// What a bomb needs of the vehicle that carries it: the pool of explosion effects its blasts
// take from, and the news that it is lost. The vehicle (Player) is one.
class BombCarrier : public engine::Component {
  public:
    // The carrier on the running level's vehicle; null when no level runs or it has none.
    static BombCarrier* current();

    // Effects of the selected skin's explosion, shared by every bomb; null when it has none.
    std::shared_ptr<ObjectPool> explosionPrefabPool;

    // A carried bomb touched an enemy or an obstacle and is gone from the stack.
    virtual void DropBomb(engine::GameObject* bomb) = 0;
};
