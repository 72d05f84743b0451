#pragma once

#include "engine/core/component.h"
#include "engine/image/image.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

#include <cstdint>
#include <memory>
#include <string>

// One bomb skin in the shop's list: name, price, picture, a lock while not owned and a highlight
// while selected. Its button hands the item to the shop.
class BombItem : public engine::Component {
    ENGINE_COMPONENT(BombItem)
  public:
    engine::Ref<engine::UiText> BombText;  // the name
    engine::Ref<engine::UiText> CoinText;  // the price
    engine::Ref<engine::GameObject> lockIcon;
    engine::Ref<engine::GameObject> BackSelected;  // selection highlight
    engine::Ref<engine::GameObject> Coin;          // coin icon beside the price
    engine::Ref<engine::UiImage> thumbnail;
    int32_t bombId = 0;
    std::string bombName;
    int32_t coins = 0;
    std::shared_ptr<engine::Image> thumbnailSprite;

    void onCreate() override;  // registers "OnButtonPressed" for the item's button

    // Shows the lock, the coin icon and the price while true, hides all three while false.
    void SetLocked(bool locked);
    void SetSelected(bool selected);

    void init(int32_t bombId, std::string bombName, int32_t coins,
              std::shared_ptr<engine::Image> thumbnailSprite);
    void UpdateGUI();
    void OnButtonPressed();
};
