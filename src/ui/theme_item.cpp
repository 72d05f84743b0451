/*
 * Registers a shop theme's fields by name, fills one item from plain values and passes its button
 * press on to the shop.
 */
#include "ui/theme_item.h"

#include "ui/shop_manager.h"

ENGINE_REGISTER_COMPONENT(ThemeItem) {
    type.field("ThemeText", &ThemeItem::ThemeText)
        .field("themeNo", &ThemeItem::themeNo)
        .field("themeName", &ThemeItem::themeName);
    ShopItem::addSharedFields(type);
}

void ThemeItem::init(int32_t themeNo_, std::string themeName_, int32_t coins_,
                     std::shared_ptr<engine::Image> thumbnailSprite_) {
    themeNo = themeNo_;
    themeName = std::move(themeName_);
    coins = coins_;
    thumbnailSprite = std::move(thumbnailSprite_);
}

void ThemeItem::OnButtonPressed() {
    // With no shop manager present the press does nothing.
    if (ShopManager* shop = ShopManager::instance.get()) shop->OnThemeButton(this);
}
