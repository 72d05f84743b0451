/*
 * Holds one bomb's shop record and draws it. init stores the record, UpdateGUI puts it on screen
 * and works out the lock from the player's unlocked bombs, and a press passes the item to
 * ShopManager, which decides what follows.
 */
#include "ui/bomb_item.h"

#include "engine/content/registry.h"
#include "game/data_manager.h"
#include "ui/shop_item_display.h"
#include "ui/shop_manager.h"

ENGINE_REGISTER_COMPONENT(BombItem) {
    type.field("BombText", &BombItem::BombText)
        .field("CoinText", &BombItem::CoinText)
        .field("lockIcon", &BombItem::lockIcon)
        .field("BackSelected", &BombItem::BackSelected)
        .field("Coin", &BombItem::Coin)
        .field("thumbnail", &BombItem::thumbnail)
        .field("bombId", &BombItem::bombId)
        .field("bombName", &BombItem::bombName)
        .field("coins", &BombItem::coins)
        .field("thumbnailSprite", &BombItem::thumbnailSprite);
}

void BombItem::onCreate() {
    registerOperation("OnButtonPressed", [this] { OnButtonPressed(); });
}

void BombItem::SetLocked(bool locked) {
    shop_item_display::showLock(lockIcon, Coin, CoinText, locked);
}

void BombItem::SetSelected(bool selected) {
    shop_item_display::show(BackSelected, selected);
}

// Stores the values only; the widgets keep their old content until UpdateGUI runs.
void BombItem::init(int32_t bombId_, std::string bombName_, int32_t coins_,
                    std::shared_ptr<engine::Image> thumbnailSprite_) {
    bombId = bombId_;
    bombName = std::move(bombName_);
    coins = coins_;
    thumbnailSprite = std::move(thumbnailSprite_);
}

void BombItem::UpdateGUI() {
    shop_item_display::showRecord(BombText, CoinText, thumbnail, bombName, coins, thumbnailSprite);
    // Ownership is looked up afresh on each call, so call UpdateGUI again after an unlock. The
    // selection highlight is not touched here.
    SetLocked(!shop_item_display::contains(DataManager::UnlockedBombs(), bombId));
}

void BombItem::OnButtonPressed() {
    // Without a shop instance the press does nothing.
    if (ShopManager* shop = ShopManager::instance.get()) shop->OnBombButton(this);
}
