#pragma once

#include "engine/core/component.h"
#include "engine/ui/image.h"
#include "engine/ui/outline.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"

#include <cstdint>
#include <memory>
#include <string>

class BombItem;
class ShopItem;
class ThemeItem;

// The shop scene: a tab of bomb skins and a tab of themes built from the catalogues, selection
// of owned items, purchases with coins (strictly more coins than the price) after a
// confirmation, and a rewarded video that unlocks an item when the coins are short.
class ShopManager : public engine::Component {
    ENGINE_COMPONENT(ShopManager)
  public:
    static inline engine::Ref<ShopManager> instance;

    engine::Ref<engine::UiRect> ThemeItemHolder;  // content of the themes' scrolling list
    engine::Ref<engine::UiRect> BombItemHolder;   // content of the bomb skins' scrolling list
    engine::Ref<engine::UiText> TitleText;
    engine::Ref<engine::UiText> PlayerCoinText;
    engine::Ref<engine::GameObject> ThemeTab;
    engine::Ref<engine::GameObject> BombTab;
    engine::Ref<engine::UiOutline> ThemeButton;
    engine::Ref<engine::UiOutline> BombButton;
    engine::Ref<engine::GameObject> popupNotEnoughCoinVideoAds;
    engine::Ref<engine::GameObject> popupNotEnoughCoin;
    engine::Ref<engine::GameObject> popupConfirmBuy;
    // The item in use on the open tab, large under the list: its picture and name.
    engine::Ref<engine::UiImage> inUsePicture;
    engine::Ref<engine::UiText> inUseName;
    // What the confirmation names: the item, its picture, its price and the balance it leaves.
    engine::Ref<engine::UiText> confirmBuyTitle;
    engine::Ref<engine::UiImage> confirmBuyPicture;
    engine::Ref<engine::UiText> confirmBuyPrice;
    engine::Ref<engine::UiText> confirmBuyBalance;
    static constexpr int32_t BUYING_TYPE_THEME = 0;
    static constexpr int32_t BUYING_TYPE_BOMB = 1;
    int32_t buyingType = 0;
    int32_t buyingItemNo = 0;
    int32_t buyingCoins = 0;
    engine::Ref<engine::GameObject> shopBombItemPrefab;   // carries a BombItem
    engine::Ref<engine::GameObject> shopThemeItemPrefab;  // carries a ThemeItem

    // The open tab, saved under "ShopCurrentTab": 0 themes, 1 bomb skins (the default).
    static int32_t ShopCurrentTab();
    static void SetShopCurrentTab(int32_t value);

    void onCreate() override;  // sets the instance
    void onStart() override;

    void SetupGUI();
    void UpdateGUI();
    void OnThemeTabButton();
    void OnBombTabButton();
    void OnCloseButton();
    void OnThemeButton(ThemeItem* themeObj);
    void OnBombButton(BombItem* obj);
    void OnConfirmBuy();
    // Hides the video offer and plays the rewarded video for the pending item.
    void OnConfirmVideoAds();
    // The video was watched to the end: the pending item is unlocked and selected for 0 coins.
    void OnVideoRewarded();

    // Placement reported with the shop's rewarded video.
    static constexpr const char* kRewardedLocation = "shop";

  private:
    // An owned item is selected; one not owned is offered.
    void OnItemButton(const ShopItem* item, int32_t type);
    // The pending purchase or the short-coins popup, for an item that is not owned.
    void OfferPurchase(int32_t type, int32_t itemNo, int32_t price, const std::string& name,
                       const std::shared_ptr<engine::Image>& picture);
    // Shows the list's selected item large under it.
    void showInUse(const engine::Ref<engine::UiRect>& list);
    void CarryOutPurchase(int32_t price);
};
