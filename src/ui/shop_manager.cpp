#include "ui/shop_manager.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "game/data_manager.h"
#include "services/ads_manager.h"
#include "ui/bomb_item.h"
#include "ui/shop_item_display.h"
#include "ui/theme_item.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

ENGINE_REGISTER_COMPONENT(ShopManager) {
    type.field("ThemeItemHolder", &ShopManager::ThemeItemHolder)
        .field("BombItemHolder", &ShopManager::BombItemHolder)
        .field("TitleText", &ShopManager::TitleText)
        .field("PlayerCoinText", &ShopManager::PlayerCoinText)
        .field("ThemeTab", &ShopManager::ThemeTab)
        .field("BombTab", &ShopManager::BombTab)
        .field("ThemeButton", &ShopManager::ThemeButton)
        .field("BombButton", &ShopManager::BombButton)
        .field("popupNotEnoughCoinVideoAds", &ShopManager::popupNotEnoughCoinVideoAds)
        .field("popupNotEnoughCoin", &ShopManager::popupNotEnoughCoin)
        .field("popupConfirmBuy", &ShopManager::popupConfirmBuy)
        .field("buyingType", &ShopManager::buyingType)
        .field("buyingItemNo", &ShopManager::buyingItemNo)
        .field("buyingCoins", &ShopManager::buyingCoins)
        .field("shopBombItemPrefab", &ShopManager::shopBombItemPrefab)
        .field("shopThemeItemPrefab", &ShopManager::shopThemeItemPrefab);
}

namespace {

using shop_item_display::contains;
using shop_item_display::show;

// 200 × (n div 2 + 1.5, rounded half to even): room for the rows of two and one row to spare.
float listHeight(size_t itemCount) {
    return 200.0f * static_cast<float>(std::nearbyint(static_cast<double>(itemCount / 2) + 1.5));
}

void setHeight(engine::UiRect& holder, size_t itemCount) {
    holder.setSize({holder.size().x, listHeight(itemCount)});
}

// Hidden at once so the list's layout drops them this frame; destroyed at the frame's end.
void destroyChildren(engine::UiRect& holder) {
    const std::vector<engine::Transform*> children = holder.transform().children();
    for (engine::Transform* child : children) {
        child->gameObject().setActive(false);
        holder.world().destroy(child->gameObject());
    }
}

// A copy of `prefab` under `holder` at scale 1, and its item component of type T.
template <typename T>
T* addItem(const engine::Ref<engine::GameObject>& prefab, engine::UiRect& holder,
           const char* prefabField) {
    const engine::GameObject* original = prefab.get();
    if (!original) {
        engine::logErrorf("ShopManager.{} is not set", prefabField);
        return nullptr;
    }
    engine::GameObject* copy = holder.world().instantiate(*original, &holder.transform());
    copy->transform().setLocalScale({1.0f, 1.0f, 1.0f});
    T* item = copy->getComponent<T>();
    if (!item) engine::logErrorf("ShopManager.{} carries no {}", prefabField, T::kTypeName);
    return item;
}

template <typename T>
std::vector<T*> itemsUnder(const engine::Ref<engine::UiRect>& holder) {
    std::vector<T*> items;
    if (const engine::UiRect* rect = holder.get())
        for (engine::Transform* child : rect->transform().children())
            if (T* item = child->gameObject().getComponent<T>()) items.push_back(item);
    return items;
}

void setOutline(const engine::Ref<engine::UiOutline>& outline, bool on) {
    if (engine::UiOutline* effect = outline.get()) effect->setEnabled(on);
}

// The saved tab is a static of the shop, read and written with no shop at hand: the store of
// the running engine.
engine::KeyValueStore& tabStore() {
    return engine::Engine::current().get<engine::StoreSystem>().store();
}

}  // namespace

int32_t ShopManager::ShopCurrentTab() {
    return tabStore().getInt("ShopCurrentTab", BUYING_TYPE_BOMB);
}

void ShopManager::SetShopCurrentTab(int32_t value) {
    engine::KeyValueStore& store = tabStore();
    store.setInt("ShopCurrentTab", value);
    store.flush();
}

void ShopManager::onCreate() {
    instance = this;
    registerOperation("OnThemeTabButton", [this] { OnThemeTabButton(); });
    registerOperation("OnBombTabButton", [this] { OnBombTabButton(); });
    registerOperation("OnCloseButton", [this] { OnCloseButton(); });
    registerOperation("OnConfirmBuy", [this] { OnConfirmBuy(); });
    registerOperation("OnConfirmVideoAds", [this] { OnConfirmVideoAds(); });
}

void ShopManager::onStart() {
    SetupGUI();
    UpdateGUI();
    show(popupNotEnoughCoinVideoAds, false);
    show(popupNotEnoughCoin, false);
    show(popupConfirmBuy, false);
}

void ShopManager::SetupGUI() {
    DataManager* data = DataManager::instance.get();
    if (!data) {
        engine::Log::error(
            "ShopManager.SetupGUI: no DataManager in the scene, the lists stay empty");
        return;
    }
    if (engine::UiRect* holder = BombItemHolder.get()) {
        destroyChildren(*holder);
        for (const engine::Ref<BombSkin>& entry : data->BombSkinList) {
            const BombSkin* skin = entry.get();
            if (!skin) continue;
            if (BombItem* item =
                    addItem<BombItem>(shopBombItemPrefab, *holder, "shopBombItemPrefab")) {
                item->init(skin->bombSkinId, skin->bombName, skin->coins, skin->thumbnail);
                item->UpdateGUI();
            }
        }
        setHeight(*holder, data->BombSkinList.size());
    }
    if (engine::UiRect* holder = ThemeItemHolder.get()) {
        destroyChildren(*holder);
        for (const engine::Ref<Theme>& entry : data->ThemeList) {
            const Theme* theme = entry.get();
            if (!theme) continue;
            if (ThemeItem* item =
                    addItem<ThemeItem>(shopThemeItemPrefab, *holder, "shopThemeItemPrefab")) {
                item->init(theme->ThemeId, theme->ThemeName, theme->coins, theme->thumbnail);
                item->UpdateGUI();
            }
        }
        setHeight(*holder, data->ThemeList.size());
    }
}

void ShopManager::UpdateGUI() {
    const int32_t tab = ShopCurrentTab();
    if (tab == BUYING_TYPE_THEME || tab == BUYING_TYPE_BOMB) {
        const bool themes = tab == BUYING_TYPE_THEME;
        show(ThemeTab, themes);
        setOutline(ThemeButton, themes);
        setOutline(BombButton, !themes);
        show(BombTab, !themes);
        if (engine::UiText* title = TitleText.get())
            title->text = themes ? "Select Theme" : "Select Bomb";
    }

    const int32_t selectedBomb = DataManager::SelectedBomb();
    const std::vector<int32_t> unlockedBombs = DataManager::UnlockedBombs();
    for (BombItem* item : itemsUnder<BombItem>(BombItemHolder)) {
        item->SetSelected(item->bombId == selectedBomb);
        item->SetLocked(!contains(unlockedBombs, item->bombId));
    }
    const int32_t selectedTheme = DataManager::SelectedTheme();
    const std::vector<int32_t> unlockedThemes = DataManager::UnlockedThemes();
    for (ThemeItem* item : itemsUnder<ThemeItem>(ThemeItemHolder)) {
        item->SetSelected(item->themeNo == selectedTheme);
        item->SetLocked(!contains(unlockedThemes, item->themeNo));
    }

    if (engine::UiText* coins = PlayerCoinText.get())
        coins->text = std::to_string(DataManager::PlayerCoins());
}

void ShopManager::OnThemeTabButton() {
    SetShopCurrentTab(BUYING_TYPE_THEME);
    UpdateGUI();
}

void ShopManager::OnBombTabButton() {
    SetShopCurrentTab(BUYING_TYPE_BOMB);
    UpdateGUI();
}

void ShopManager::OnCloseButton() {
    engine().scenes().load("MyLevel");
}

void ShopManager::OnThemeButton(ThemeItem* themeObj) {
    if (!themeObj) return;
    if (contains(DataManager::UnlockedThemes(), themeObj->themeNo)) {
        DataManager::SetSelectedTheme(themeObj->themeNo);
        UpdateGUI();
        return;
    }
    OfferPurchase(BUYING_TYPE_THEME, themeObj->themeNo, themeObj->coins);
}

void ShopManager::OnBombButton(BombItem* obj) {
    if (!obj) return;
    if (contains(DataManager::UnlockedBombs(), obj->bombId)) {
        DataManager::SetSelectedBomb(obj->bombId);
        UpdateGUI();
        return;
    }
    OfferPurchase(BUYING_TYPE_BOMB, obj->bombId, obj->coins);
}

void ShopManager::OfferPurchase(int32_t type, int32_t itemNo, int32_t price) {
    // Both branches remember the item: a confirmation buys it, a watched video unlocks it.
    buyingType = type;
    buyingItemNo = itemNo;
    buyingCoins = price;
    // Buying needs strictly more coins than the price.
    if (DataManager::PlayerCoins() <= price) {
        if (AdsManager::Instance()->IsRewardedAdReady())
            show(popupNotEnoughCoinVideoAds, true);
        else
            show(popupNotEnoughCoin, true);
        return;
    }
    show(popupConfirmBuy, true);
}

void ShopManager::CarryOutPurchase(int32_t price) {
    if (buyingType == BUYING_TYPE_THEME)
        DataManager::ConfirmBuyTheme(buyingItemNo, price);
    else if (buyingType == BUYING_TYPE_BOMB)
        DataManager::ConfirmBuyBomb(buyingItemNo, price);
    UpdateGUI();
}

void ShopManager::OnConfirmBuy() {
    engine::Log::info(fmt::format("OnConfirmBuy buyingType={} buyingItemNo={} buyingCoins={}",
                                  buyingType, buyingItemNo, buyingCoins));
    CarryOutPurchase(buyingCoins);
    show(popupConfirmBuy, false);
}

void ShopManager::OnConfirmVideoAds() {
    show(popupNotEnoughCoinVideoAds, false);
    AdsManager* ads = AdsManager::Instance();
    // The reward may arrive after the player has left the shop; then there is nothing to unlock.
    ads->setVideoRewardedListener([self = engine::Ref<ShopManager>(this)] {
        if (ShopManager* shop = self.get()) shop->OnVideoRewarded();
    });
    ads->ShowRewardedAd(kRewardedLocation);
}

void ShopManager::OnVideoRewarded() {
    CarryOutPurchase(0);
}
