#pragma once

#include "bombs/bomb.h"

// A bomb placed in a level: it explodes when an enemy or an obstacle touches it, costs the player
// nothing, and its blast pushes every body around it forwards. It stays and explodes again at
// the next such touch.
class PresistBomb : public Bomb {
    ENGINE_COMPONENT(PresistBomb)
  public:
    engine::Ref<engine::GameObject> exploseEffectPrefab;

    // Placed bombs need none of the carried bomb's set-up (skins, throw speed).
    void onStart() override {}
    void onContactBegin(const engine::Contact& contact) override;
    void Explode(bool isBoss) override;
};
