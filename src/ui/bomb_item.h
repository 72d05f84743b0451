/*
 * Supplies the bomb-specific id, name, label and kind through ShopItem's overrides, so shared
 * entry code can work without knowing it handles a bomb.
 */
#pragma once

#include "ui/shop_item.h"

#include <cstdint>
#include <memory>
#include <string>

// One bomb skin in the shop's list.
class BombItem : public ShopItem {
    ENGINE_COMPONENT(BombItem)
  public:
    engine::Ref<engine::UiText> BombText;  // the name
    int32_t bombId = 0;
    std::string bombName;

    // Only stores the four values; the label text is not written here.
    void init(int32_t bombId, std::string bombName, int32_t coins,
              std::shared_ptr<engine::Image> thumbnailSprite);
    void OnButtonPressed() override;
    int32_t itemId() const override { return bombId; }
    SavedProgress::ItemKind kind() const override { return SavedProgress::kBombSkins; }

  private:
    const engine::Ref<engine::UiText>& nameText() const override { return BombText; }
    const std::string& itemName() const override { return bombName; }
};
