/*
 * Gives the shared shop item its theme side: the theme number serves as the item id, and the
 * private overrides supply the label and name through the base class.
 */
#pragma once

#include "ui/shop_item.h"

#include <cstdint>
#include <memory>
#include <string>

// One theme in the shop's list.
class ThemeItem : public ShopItem {
    ENGINE_COMPONENT(ThemeItem)
  public:
    engine::Ref<engine::UiText> ThemeText;  // the name
    int32_t themeNo = 0;
    std::string themeName;

    // Only stores the values; ThemeText is left as it is.
    void init(int32_t themeNo, std::string themeName, int32_t coins,
              std::shared_ptr<engine::Image> thumbnailSprite);
    void OnButtonPressed() override;
    int32_t itemId() const override { return themeNo; }
    SavedProgress::ItemKind kind() const override { return SavedProgress::kThemes; }

  private:
    const engine::Ref<engine::UiText>& nameText() const override { return ThemeText; }
    const std::string& itemName() const override { return themeName; }
};
