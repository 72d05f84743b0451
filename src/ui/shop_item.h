#pragma once

#include "common/saved_progress.h"
#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/image/image.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

#include <cstdint>
#include <memory>
#include <string>

// One item in a shop list: name, price, picture, a lock while not owned and a highlight while
// selected. BombItem and ThemeItem are its two kinds; each names its own id, name and label,
// and its button hands the item to the shop.
class ShopItem : public engine::Component {
  public:
    engine::Ref<engine::UiText> CoinText;  // the price
    engine::Ref<engine::GameObject> lockIcon;
    engine::Ref<engine::GameObject> BackSelected;  // selection highlight
    engine::Ref<engine::GameObject> Coin;          // coin icon beside the price
    engine::Ref<engine::UiImage> thumbnail;
    int32_t coins = 0;
    std::shared_ptr<engine::Image> thumbnailSprite;

    // Shows the lock, the coin icon and the price while true, hides all three while false.
    void SetLocked(bool locked);
    void SetSelected(bool selected);
    // Shows the record, locked unless the saved progress owns it.
    void UpdateGUI();
    virtual void OnButtonPressed() = 0;

    // The item's name, as its label shows it.
    const std::string& name() const { return itemName(); }
    // The id the catalogue and the saved progress know the item by.
    virtual int32_t itemId() const = 0;
    // Where the saved progress keeps this kind of item.
    virtual SavedProgress::ItemKind kind() const = 0;

    // The fields and the button's operation both kinds register under the same names.
    template <typename Item>
    static void addSharedFields(engine::ComponentTypeBuilder<Item>& type) {
        type.field("CoinText", &Item::CoinText)
            .field("lockIcon", &Item::lockIcon)
            .field("BackSelected", &Item::BackSelected)
            .field("Coin", &Item::Coin)
            .field("thumbnail", &Item::thumbnail)
            .field("coins", &Item::coins)
            .field("thumbnailSprite", &Item::thumbnailSprite)
            .operation("OnButtonPressed", &Item::OnButtonPressed);
    }

  private:
    virtual const engine::Ref<engine::UiText>& nameText() const = 0;
    virtual const std::string& itemName() const = 0;
};
