#pragma once

#include "common/bomb_skin.h"
#include "common/level.h"
#include "common/saved_progress.h"
#include "common/theme.h"
#include "engine/core/component.h"

#include <cstdint>
#include <string>
#include <vector>

// The level, theme and bomb-skin catalogues, and the player's saved progress (SavedProgress,
// whose static accessors work without a DataManager in the scene).
class DataManager : public engine::Component, public SavedProgress {
    ENGINE_COMPONENT(DataManager)
  public:
    // The DataManager of the current scene: the one created last.
    static inline engine::Ref<DataManager> instance;

    // Level templates of every theme; the order is the search and wrap-around order.
    std::vector<engine::Ref<Level>> LevelList;
    std::vector<engine::Ref<Theme>> ThemeList;
    std::vector<engine::Ref<BombSkin>> BombSkinList;
    int32_t offlineGiftCoins = 0;

    void onCreate() override;

    // Buy() for a theme or a bomb skin, reported to analytics once it is committed.
    static void ConfirmBuyTheme(int32_t themeId, int32_t coins);
    static void ConfirmBuyBomb(int32_t bombSkinId, int32_t coins);

    // The level template to build for the saved progress, or null when LevelList is empty. A
    // theme without the current level hands the player the next theme; the last theme repeats.
    Level* GetCurrentLevelObj();
};
