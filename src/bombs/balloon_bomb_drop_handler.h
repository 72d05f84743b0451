#pragma once

#include "bombs/bomb_drop_handler.h"
#include "engine/core/component.h"

// On the balloon bomb skin's object, beside the RandomMaterial that picked the skin's colour:
// every bomb of the skin dropped in the boss fight lets a balloon of that colour rise for three
// seconds.
class BalloonBombDropHandler : public engine::Component, public BombDropHandler {
    ENGINE_COMPONENT(BalloonBombDropHandler)
  public:
    engine::Ref<engine::GameObject> balloonPrefab;

    void OnDropBomb() override;
};
