#include "game/data_manager.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

#include <algorithm>
#include <string>

ENGINE_REGISTER_COMPONENT(DataManager) {
    type.field("LevelList", &DataManager::LevelList)
        .field("ThemeList", &DataManager::ThemeList)
        .field("BombSkinList", &DataManager::BombSkinList)
        .field("offlineGiftCoins", &DataManager::offlineGiftCoins);
}

namespace {

void reportUnlock(const std::string& event, const std::string& key, int32_t id) {
    if (StatManager* stat = StatManager::Instance())
        stat->LogNormalEvent(event, key, std::to_string(id));
}

}  // namespace

void DataManager::onCreate() {
    instance = this;
}

void DataManager::ConfirmBuyTheme(int32_t themeId, int32_t coins) {
    Buy(kThemes, themeId, coins);
    reportUnlock(StatManagerConstants::EVENT_NS_GAME_UNLOCK_LEVEL, "themeId", themeId);
}

void DataManager::ConfirmBuyBomb(int32_t bombSkinId, int32_t coins) {
    Buy(kBombSkins, bombSkinId, coins);
    reportUnlock(StatManagerConstants::EVENT_NS_GAME_UNLOCK_ITEM, "bombSkinId", bombSkinId);
}

Level* DataManager::GetCurrentLevelObj() {
    if (LevelList.empty()) return nullptr;
    // Each theme without the current level hands over to the next theme id and searches again.
    for (;;) {
        // Read again on every pass, because the end of the loop body changes both values.
        const int32_t currentLevel = CurrentLevel();
        const int32_t selectedTheme = SelectedTheme();
        engine::logf("CurrentLevel = {}, SelectedTheme = {}", currentLevel, selectedTheme);

        std::vector<Level*> candidates;
        Level* firstLevel = nullptr;
        int32_t highestThemeId = 0;
        for (size_t i = 0; i < LevelList.size(); ++i) {
            Level* level = LevelList[i].get();
            if (!level) {
                engine::logErrorf("DataManager.LevelList[{}] is missing, skipped", i);
                continue;
            }
            if (!firstLevel) firstLevel = level;
            if (level->ThemeId == selectedTheme) candidates.push_back(level);
            highestThemeId = std::max(highestThemeId, level->ThemeId);
        }

        for (Level* level : candidates)
            if (level->LevelId == currentLevel) {
                engine::Log::info("level in theme found, l=" + level->gameObject().name());
                return level;
            }

        // Below the highest id a theme without a match is passed over: with levels only in themes
        // 1 and 3, theme 2 finds nothing and hands over to 3. The selected id rises by one per
        // pass, so the search stops here at the latest.
        if (selectedTheme >= highestThemeId) {
            if (candidates.empty()) {
                // A theme with no levels (e.g. one the shop sells by mistake) falls back to the
                // start of the catalogue rather than leaving the scene without a level.
                if (!firstLevel) {
                    engine::Log::error("DataManager.LevelList holds no level");
                    return nullptr;
                }
                engine::logErrorf(
                    "no level for theme {}, using the first level of the catalogue, l={}",
                    selectedTheme, firstLevel->gameObject().name());
                return firstLevel;
            }
            // The counter keeps rising with each win while the last theme's levels cycle. A
            // counter below 1 (never stored by the game) still picks a valid index.
            const int64_t count = static_cast<int64_t>(candidates.size());
            // With 3 levels, counter 5 gives (4 % 3 + 3) % 3 = 1, the second level. Counter 0
            // gives (-1 % 3 + 3) % 3 = 2, the last one; adding count is what lifts the negative
            // remainder back into range.
            const int64_t index = ((int64_t{currentLevel} - 1) % count + count) % count;
            Level* level = candidates[static_cast<size_t>(index)];
            engine::Log::info("no match, loop around in theme, l=" + level->gameObject().name());
            return level;
        }

        // The theme must be selected before the counter is reset, since SetCurrentLevel writes to
        // the selected theme's key; the other way round, the finished theme would be reset
        // instead.
        SetSelectedTheme(selectedTheme + 1);
        SetUnlockedThemes(withIdAppended(UnlockedThemes(), selectedTheme + 1));
        SetCurrentLevel(1);
    }
}
