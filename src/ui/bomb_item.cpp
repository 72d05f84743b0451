/*
 * Holds one bomb skin's data for the shop and hands each button press, with the entry itself, to
 * the shop.
 */
#include "ui/bomb_item.h"

#include "ui/shop_manager.h"

ENGINE_REGISTER_COMPONENT(BombItem) {
    type.field("BombText", &BombItem::BombText)
        .field("bombId", &BombItem::bombId)
        .field("bombName", &BombItem::bombName);
    ShopItem::addSharedFields(type);
}

void BombItem::init(int32_t bombId_, std::string bombName_, int32_t coins_,
                    std::shared_ptr<engine::Image> thumbnailSprite_) {
    bombId = bombId_;
    bombName = std::move(bombName_);
    coins = coins_;
    thumbnailSprite = std::move(thumbnailSprite_);
}

// With no shop instance the press does nothing.
void BombItem::OnButtonPressed() {
    if (ShopManager* shop = ShopManager::instance.get()) shop->OnBombButton(this);
}
