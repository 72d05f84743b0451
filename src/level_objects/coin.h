#pragma once

#include "engine/core/component.h"

// A coin on the road, collected by the bombs that pass through its trigger volume (tagged
// "Coin", on this object). Pays 10 coins once and vanishes 2 seconds after it is first taken.
class Coin : public engine::Component {
    ENGINE_COMPONENT(Coin)
  public:
    engine::Ref<engine::GameObject> Idle;
    engine::Ref<engine::GameObject> Collected;
    engine::Ref<engine::GameObject> coinJump;

    void onStart() override;
    void OnCollectCoin();

  private:
    bool isGet = false;
};
