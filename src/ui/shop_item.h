#pragma once

#include "engine/core/game_object.h"
#include "engine/image/image.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the bomb and theme items of the shop show, shared by both kinds.
namespace shop_item_display {

inline void show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* target = object.get()) target->setActive(shown);
}

// The lock, the coin icon and the price label go together: shown while the item is not owned.
inline void showLock(const engine::Ref<engine::GameObject>& lockIcon,
                     const engine::Ref<engine::GameObject>& coinIcon,
                     const engine::Ref<engine::UiText>& priceText, bool locked) {
    show(lockIcon, locked);
    show(coinIcon, locked);
    if (engine::UiText* price = priceText.get()) price->gameObject().setActive(locked);
}

inline void showRecord(const engine::Ref<engine::UiText>& nameText,
                       const engine::Ref<engine::UiText>& priceText,
                       const engine::Ref<engine::UiImage>& picture, const std::string& name,
                       int32_t price, const std::shared_ptr<engine::Image>& sprite) {
    if (engine::UiText* label = nameText.get()) label->text = name;
    if (engine::UiText* label = priceText.get()) label->text = std::to_string(price);
    if (engine::UiImage* image = picture.get()) image->picture = sprite;
}

inline bool contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace shop_item_display
