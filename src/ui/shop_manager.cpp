/*
 * Runs the shop: onStart builds both lists from the DataManager catalogues, and UpdateGUI redraws
 * tabs, locks, highlights and balance from saved state. A pressed item goes to OnItemButton, which
 * selects an owned one and passes one not owned to OfferPurchase; that stores the pending item in
 * buyingType, buyingItemNo and buyingCoins and opens a popup. A confirmation or a rewarded video
 * then ends in CarryOutPurchase, which reads the pending item, so an offer must come first.
 * Changes are made before UpdateGUI is called, since it reads the saved values again.
 */
#include "ui/shop_manager.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "game/data_manager.h"
#include "services/ads_manager.h"
#include "ui/bomb_item.h"
#include "ui/theme_item.h"

#include <fmt/format.h>

#include <algorithm>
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
        .field("inUsePicture", &ShopManager::inUsePicture)
        .field("inUseName", &ShopManager::inUseName)
        .field("confirmBuyTitle", &ShopManager::confirmBuyTitle)
        .field("confirmBuyPicture", &ShopManager::confirmBuyPicture)
        .field("confirmBuyPrice", &ShopManager::confirmBuyPrice)
        .field("confirmBuyBalance", &ShopManager::confirmBuyBalance)
        .field("buyingType", &ShopManager::buyingType)
        .field("buyingItemNo", &ShopManager::buyingItemNo)
        .field("buyingCoins", &ShopManager::buyingCoins)
        .field("shopBombItemPrefab", &ShopManager::shopBombItemPrefab)
        .field("shopThemeItemPrefab", &ShopManager::shopThemeItemPrefab)
        .operation("OnThemeTabButton", &ShopManager::OnThemeTabButton)
        .operation("OnBombTabButton", &ShopManager::OnBombTabButton)
        .operation("OnCloseButton", &ShopManager::OnCloseButton)
        .operation("OnConfirmBuy", &ShopManager::OnConfirmBuy)
        .operation("OnConfirmVideoAds", &ShopManager::OnConfirmVideoAds);
}

namespace {

void show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* target = object.get()) target->setActive(shown);
}

bool contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// 200 × (n div 2 + 1.5, rounded half to even): room for the rows of two and one row to spare.
float listHeight(size_t itemCount) {
    // The integer division makes the sum end in .5, and nearbyint in the default rounding mode
    // goes to the even neighbour: 4 items give 3.5, so 4 and a height of 800; 6 give 4.5, also 4
    // and 800; 8 give 5.5, so 6 and 1200.
    return 200.0f * static_cast<float>(std::nearbyint(static_cast<double>(itemCount / 2) + 1.5));
}

void setHeight(engine::UiRect& holder, size_t itemCount) {
    holder.setSize({holder.size().x, listHeight(itemCount)});
}

// Hidden at once so the list's layout drops them this frame; destroyed at the frame's end.
void destroyChildren(engine::UiRect& holder) {
    // The list is copied, so the loop does not depend on the holder's own child list while the
    // objects are switched off and destroyed.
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
    // Without a prefab nothing is created. fillList skips the record on the null return and goes
    // on, so the error is logged once per record.
    if (!original) {
        engine::logErrorf("ShopManager.{} is not set", prefabField);
        return nullptr;
    }
    engine::GameObject* copy = holder.world().instantiate(*original, &holder.transform());
    copy->transform().setLocalScale({1.0f, 1.0f, 1.0f});
    T* item = copy->getComponent<T>();
    // A copy without the component stays in the list; the null return only makes fillList skip its
    // init and UpdateGUI.
    if (!item) engine::logErrorf("ShopManager.{} carries no {}", prefabField, T::kTypeName);
    return item;
}

// Rebuilds a list from its catalogue: one copy of `prefab` per record, filled by `init`.
template <typename Item, typename Record, typename Init>
void fillList(const engine::Ref<engine::UiRect>& list,
              const engine::Ref<engine::GameObject>& prefab, const char* prefabField,
              const std::vector<engine::Ref<Record>>& catalogue, Init init) {
    engine::UiRect* holder = list.get();
    if (!holder) return;
    // The old copies go before new ones are added, so filling a list again does not double it.
    destroyChildren(*holder);
    for (const engine::Ref<Record>& entry : catalogue) {
        const Record* record = entry.get();
        if (!record) continue;
        if (Item* item = addItem<Item>(prefab, *holder, prefabField)) {
            init(*item, *record);
            item->UpdateGUI();
        }
    }
    // Sized by the length of the catalogue; an empty one gives 1.5, rounded to 2, and so a height
    // of 400.
    setHeight(*holder, catalogue.size());
}

// Marks the item in use and locks those not owned, from the saved progress.
void showOwnership(const engine::Ref<engine::UiRect>& list) {
    const engine::UiRect* holder = list.get();
    if (!holder) return;
    for (engine::Transform* child : holder->transform().children()) {
        // Looked up by the base type, so one loop serves both lists; each item's own kind() picks
        // the saved selection and the owned ids it is compared with.
        ShopItem* item = child->gameObject().getComponent<ShopItem>();
        if (!item) continue;
        item->SetSelected(item->itemId() == SavedProgress::Selected(item->kind()));
        item->SetLocked(!contains(SavedProgress::Unlocked(item->kind()), item->itemId()));
    }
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
}

void ShopManager::onStart() {
    // The lists are built first because UpdateGUI walks their children to set highlights and locks
    // and to find the item in use.
    SetupGUI();
    UpdateGUI();
    // The popups start hidden whatever state the scene gives them; OfferPurchase opens the one
    // that fits.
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
    // The two record types name their fields differently, so each call passes its own function
    // that maps a record to the item's init.
    fillList<BombItem>(BombItemHolder, shopBombItemPrefab, "shopBombItemPrefab", data->BombSkinList,
                       [](BombItem& item, const BombSkin& skin) {
                           item.init(skin.bombSkinId, skin.bombName, skin.coins, skin.thumbnail);
                       });
    fillList<ThemeItem>(ThemeItemHolder, shopThemeItemPrefab, "shopThemeItemPrefab",
                        data->ThemeList, [](ThemeItem& item, const Theme& theme) {
                            item.init(theme.ThemeId, theme.ThemeName, theme.coins, theme.thumbnail);
                        });
}

void ShopManager::UpdateGUI() {
    const int32_t tab = ShopCurrentTab();
    // A saved value other than 0 or 1 leaves the tabs, outlines and title as they are; the item in
    // use is then taken from the bomb list.
    if (tab == BUYING_TYPE_THEME || tab == BUYING_TYPE_BOMB) {
        const bool themes = tab == BUYING_TYPE_THEME;
        show(ThemeTab, themes);
        setOutline(ThemeButton, themes);
        setOutline(BombButton, !themes);
        show(BombTab, !themes);
        if (engine::UiText* title = TitleText.get())
            title->text = themes ? "Select Theme" : "Select Bomb";
    }

    showOwnership(BombItemHolder);
    showOwnership(ThemeItemHolder);
    showInUse(tab == BUYING_TYPE_THEME ? ThemeItemHolder : BombItemHolder);

    if (engine::UiText* coins = PlayerCoinText.get())
        coins->text = std::to_string(DataManager::PlayerCoins());
}

void ShopManager::showInUse(const engine::Ref<engine::UiRect>& list) {
    // Stays null when the holder is not set or no child is selected, which clears both the picture
    // and the name below. If several children matched, the last would win.
    const ShopItem* inUse = nullptr;
    if (const engine::UiRect* holder = list.get())
        for (engine::Transform* child : holder->transform().children())
            if (const ShopItem* item = child->gameObject().getComponent<ShopItem>();
                item && item->itemId() == SavedProgress::Selected(item->kind()))
                inUse = item;
    if (engine::UiImage* picture = inUsePicture.get()) {
        picture->picture = inUse ? inUse->thumbnailSprite : nullptr;
        // Enabled only with both an item and a picture, so an item without a thumbnail shows its
        // name alone.
        picture->setEnabled(inUse && inUse->thumbnailSprite);
    }
    if (engine::UiText* name = inUseName.get())
        name->text = inUse ? "In use: " + inUse->name() : "";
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
    OnItemButton(themeObj, BUYING_TYPE_THEME);
}

void ShopManager::OnBombButton(BombItem* obj) {
    OnItemButton(obj, BUYING_TYPE_BOMB);
}

// The item's kind() and `type` serve different ends: kind() finds the item in the saved progress,
// while `type` is remembered for CarryOutPurchase to choose its DataManager call.
void ShopManager::OnItemButton(const ShopItem* item, int32_t type) {
    if (!item) return;
    // Ownership comes from the saved progress at the moment of the press, not from the lock drawn
    // on the item.
    if (contains(SavedProgress::Unlocked(item->kind()), item->itemId())) {
        SavedProgress::SetSelected(item->kind(), item->itemId());
        UpdateGUI();
        return;
    }
    OfferPurchase(type, item->itemId(), item->coins, item->name(), item->thumbnailSprite);
}

void ShopManager::OfferPurchase(int32_t type, int32_t itemNo, int32_t price,
                                const std::string& name,
                                const std::shared_ptr<engine::Image>& picture) {
    // Both branches remember the item: a confirmation buys it, a watched video unlocks it.
    buyingType = type;
    // Stored before the balance check, because the video path returns early and still needs to
    // know the item later.
    buyingItemNo = itemNo;
    buyingCoins = price;
    // Buying needs strictly more coins than the price.
    if (DataManager::PlayerCoins() <= price) {
        // At a price of 100, a balance of 100 lands here and 101 goes on to the confirmation. The
        // video is offered only if an ad is ready now; otherwise the plain popup appears.
        if (AdsManager::Instance()->IsRewardedAdReady())
            show(popupNotEnoughCoinVideoAds, true);
        else
            show(popupNotEnoughCoin, true);
        return;
    }
    if (engine::UiText* title = confirmBuyTitle.get()) title->text = "Buy " + name + "?";
    if (engine::UiImage* image = confirmBuyPicture.get()) image->picture = picture;
    if (engine::UiText* text = confirmBuyPrice.get()) text->text = std::to_string(price);
    // The balance shown is at least 1, since a balance equal to the price or below it has already
    // returned above.
    if (engine::UiText* text = confirmBuyBalance.get())
        text->text = "Balance after: " + std::to_string(DataManager::PlayerCoins() - price);
    show(popupConfirmBuy, true);
}

// Buys the item held in buyingType and buyingItemNo at the price given: buyingCoins after a
// confirmation, 0 after a video. A type that is neither theme nor bomb buys nothing and only
// redraws.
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
    // buyingCoins was stored together with the item by OfferPurchase and is the price the popup
    // displayed.
    CarryOutPurchase(buyingCoins);
    show(popupConfirmBuy, false);
}

void ShopManager::OnConfirmVideoAds() {
    show(popupNotEnoughCoinVideoAds, false);
    AdsManager* ads = AdsManager::Instance();
    // The reward may arrive after the player has left the shop; then there is nothing to unlock.
    ads->setVideoRewardedListener([self = engine::Ref<ShopManager>(this)] {
        // The Ref is resolved only when the reward arrives; a captured raw pointer could dangle by
        // then.
        if (ShopManager* shop = self.get()) shop->OnVideoRewarded();
    });
    // The listener is set before the ad starts, so it is in place whenever the reward comes.
    ads->ShowRewardedAd(kRewardedLocation);
}

// Takes the item from the pending fields as they stand when the reward arrives; the listener
// carries only the shop.
void ShopManager::OnVideoRewarded() {
    CarryOutPurchase(0);
}
