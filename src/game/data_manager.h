#pragma once

#include "common/bomb_skin.h"
#include "common/level.h"
#include "common/theme.h"
#include "engine/core/component.h"
#include "engine/store/store.h"

#include <cstdint>
#include <string>
#include <vector>

// The player's saved progress and the level, theme and bomb-skin catalogues. Progress is never
// cached: every read goes to the key-value store and every write is flushed at once, so the
// progress accessors are static and work without a DataManager in the scene.
class DataManager : public engine::Component {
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

    static int32_t PlayerCoins();
    static void SetPlayerCoins(int32_t value);
    static int32_t SelectedBomb();
    static void SetSelectedBomb(int32_t value);
    static std::vector<int32_t> UnlockedBombs();
    static void SetUnlockedBombs(const std::vector<int32_t>& value);
    static int32_t SelectedTheme();
    static void SetSelectedTheme(int32_t value);
    static std::vector<int32_t> UnlockedThemes();
    static void SetUnlockedThemes(const std::vector<int32_t>& value);
    // The level counter of the selected theme ("Theme<SelectedTheme>_CurrentLevel").
    static int32_t CurrentLevel();
    static void SetCurrentLevel(int32_t value);
    static int64_t LastSessionTime();
    static void SetLastSessionTime(int64_t value);

    // Holds back the flushes of the progress setters until it goes, so the writes made
    // meanwhile reach the store in one commit (a level's end, a purchase). Groups nest.
    static engine::KeyValueStore::WriteGroup GroupWrites();

    // Unlocks, pays for and selects a theme or a bomb skin, in one commit. The price is not
    // checked against the balance (the balance stops at the 32-bit limits); an id already owned
    // is listed again.
    static void ConfirmBuyTheme(int32_t themeId, int32_t coins);
    static void ConfirmBuyBomb(int32_t bombSkinId, int32_t coins);

    // Unlocked-list text: ids separated by spaces. Pieces that are not 32-bit decimal integers
    // are skipped with an error line.
    static std::vector<int32_t> GetIntsFromString(const std::string& text);
    static std::string GetStringFromInts(const std::vector<int32_t>& values);

    // The level template to build for the saved progress, or null when LevelList is empty. A
    // theme without the current level hands the player the next theme; the last theme repeats.
    Level* GetCurrentLevelObj();
};
