/*
 * Fills one shop item's widgets from its fields and from the saved progress, skipping a widget
 * that is not set. UpdateGUI covers the name, price, picture and lock; the highlight changes only
 * through SetSelected.
 */
#include "ui/shop_item.h"

#include <algorithm>
#include <vector>

namespace {

void show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* target = object.get()) target->setActive(shown);
}

}  // namespace

void ShopItem::SetLocked(bool locked) {
    // The lock, the coin icon and the price go together: shown while the item is not owned.
    show(lockIcon, locked);
    show(Coin, locked);
    if (engine::UiText* price = CoinText.get()) price->gameObject().setActive(locked);
}

void ShopItem::SetSelected(bool selected) {
    show(BackSelected, selected);
}

void ShopItem::UpdateGUI() {
    if (engine::UiText* label = nameText().get()) label->text = itemName();
    if (engine::UiText* label = CoinText.get()) label->text = std::to_string(coins);
    if (engine::UiImage* image = thumbnail.get()) image->picture = thumbnailSprite;
    // An id missing from the owned list makes find return end, which locks the item.
    const std::vector<int32_t> owned = SavedProgress::Unlocked(kind());
    SetLocked(std::find(owned.begin(), owned.end(), itemId()) == owned.end());
}
