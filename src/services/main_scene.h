#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

#include <cstdint>

// Controller of the services test scene: shows a level number and one configuration value,
// sends the level events with the game id "sdk", and offers an interstitial and a rewarded
// video on buttons.
class MainScene : public engine::Component {
    ENGINE_COMPONENT(MainScene)
  public:
    engine::Ref<engine::UiText> message;
    engine::Ref<engine::UiText> levelText;
    engine::Ref<engine::GameObject> popupVideoNotReady;

    void onStart() override;
    void OnWin();
    void OnLoss();
    void OnShowInterstitial();
    void OnShowRewardVideo();

    int32_t currentLevel() const { return current_level; }

  private:
    void ShowLevel();

    int32_t current_level = 1;
};
