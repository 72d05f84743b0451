/*
 * Holds one theme's record in the shop list and shows it through the shared shop_item_display
 * helpers. ShopManager fills it with init and calls UpdateGUI, then later changes only its lock
 * and selection marks. A press is handed to the shop, which decides between selecting and offering
 * the theme.
 */
#include "ui/theme_item.h"

#include "engine/content/registry.h"
#include "game/data_manager.h"
#include "ui/shop_item_display.h"
#include "ui/shop_manager.h"

ENGINE_REGISTER_COMPONENT(ThemeItem) {
    type.field("ThemeText", &ThemeItem::ThemeText)
        .field("CoinText", &ThemeItem::CoinText)
        .field("lockIcon", &ThemeItem::lockIcon)
        .field("BackSelected", &ThemeItem::BackSelected)
        .field("Coin", &ThemeItem::Coin)
        .field("thumbnail", &ThemeItem::thumbnail)
        .field("themeNo", &ThemeItem::themeNo)
        .field("themeName", &ThemeItem::themeName)
        .field("coins", &ThemeItem::coins)
        .field("thumbnailSprite", &ThemeItem::thumbnailSprite);
}

void ThemeItem::onCreate() {
    registerOperation("OnButtonPressed", [this] { OnButtonPressed(); });
}

void ThemeItem::SetLocked(bool locked) {
    shop_item_display::showLock(lockIcon, Coin, CoinText, locked);
}

void ThemeItem::SetSelected(bool selected) {
    shop_item_display::show(BackSelected, selected);
}

void ThemeItem::init(int32_t themeNo_, std::string themeName_, int32_t coins_,
                     std::shared_ptr<engine::Image> thumbnailSprite_) {
    // Only the fields change here; the screen keeps its old content until UpdateGUI runs.
    themeNo = themeNo_;
    themeName = std::move(themeName_);
    coins = coins_;
    thumbnailSprite = std::move(thumbnailSprite_);
}

void ThemeItem::UpdateGUI() {
    shop_item_display::showRecord(ThemeText, CoinText, thumbnail, themeName, coins,
                                  thumbnailSprite);
    // Ownership is looked up by themeNo, so the number must be set before this call. The selection
    // mark is not touched here; ShopManager::UpdateGUI sets it.
    SetLocked(!shop_item_display::contains(DataManager::UnlockedThemes(), themeNo));
}

void ThemeItem::OnButtonPressed() {
    if (ShopManager* shop = ShopManager::instance.get()) shop->OnThemeButton(this);
}
