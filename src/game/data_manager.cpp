#include "game/data_manager.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/parse.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

#include <algorithm>
#include <charconv>

ENGINE_REGISTER_COMPONENT(DataManager) {
    type.field("LevelList", &DataManager::LevelList)
        .field("ThemeList", &DataManager::ThemeList)
        .field("BombSkinList", &DataManager::BombSkinList)
        .field("offlineGiftCoins", &DataManager::offlineGiftCoins);
}

namespace {

// DataManager's progress reads and writes are statics, called from every corner of the game
// with no component at hand: the store of the running engine.
engine::KeyValueStore& store() {
    return engine::Engine::current().get<engine::StoreSystem>().store();
}

int32_t readInt(std::string_view key, int32_t defaultValue) {
    return store().getInt(key, defaultValue);
}

void writeInt(std::string_view key, int32_t value) {
    store().setInt(key, value);
    store().flush();
}

void writeString(std::string_view key, std::string_view value) {
    store().setString(key, value);
    store().flush();
}

std::string currentLevelKey() {
    return "Theme" + std::to_string(DataManager::SelectedTheme()) + "_CurrentLevel";
}

// `ids` with `id` appended through the list's text form, as purchases and the theme advance do.
std::vector<int32_t> withIdAppended(const std::vector<int32_t>& ids, int32_t id) {
    return DataManager::GetIntsFromString(DataManager::GetStringFromInts(ids) + " " +
                                          std::to_string(id));
}

}  // namespace

void DataManager::onCreate() {
    instance = this;
}

int32_t DataManager::PlayerCoins() {
    return readInt("PlayerCoins", 0);
}
void DataManager::SetPlayerCoins(int32_t value) {
    writeInt("PlayerCoins", value);
}

int32_t DataManager::SelectedBomb() {
    return readInt("SelectedBomb", 1);
}
void DataManager::SetSelectedBomb(int32_t value) {
    writeInt("SelectedBomb", value);
}

std::vector<int32_t> DataManager::UnlockedBombs() {
    return GetIntsFromString(store().getString("UnlockedBombs", "1"));
}
void DataManager::SetUnlockedBombs(const std::vector<int32_t>& value) {
    writeString("UnlockedBombs", GetStringFromInts(value));
}

int32_t DataManager::SelectedTheme() {
    return readInt("SelectedTheme", 1);
}
void DataManager::SetSelectedTheme(int32_t value) {
    writeInt("SelectedTheme", value);
}

std::vector<int32_t> DataManager::UnlockedThemes() {
    return GetIntsFromString(store().getString("UnlockedThemes", "1"));
}
void DataManager::SetUnlockedThemes(const std::vector<int32_t>& value) {
    writeString("UnlockedThemes", GetStringFromInts(value));
}

int32_t DataManager::CurrentLevel() {
    return readInt(currentLevelKey(), 1);
}
void DataManager::SetCurrentLevel(int32_t value) {
    writeInt(currentLevelKey(), value);
}

int64_t DataManager::LastSessionTime() {
    const std::string text = store().getString("LastSessionTime", "0");
    int64_t value = 0;
    const auto [stop, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || stop != text.data() + text.size()) {
        engine::Log::error("LastSessionTime \"" + text + "\" is not a decimal integer, using 0");
        return 0;
    }
    return value;
}
void DataManager::SetLastSessionTime(int64_t value) {
    writeString("LastSessionTime", std::to_string(value));
}

engine::KeyValueStore::WriteGroup DataManager::GroupWrites() {
    return engine::KeyValueStore::WriteGroup(store());
}

void DataManager::ConfirmBuyTheme(int32_t themeId, int32_t coins) {
    // Unlock, payment and selection land together or not at all.
    {
        const auto purchase = GroupWrites();
        SetUnlockedThemes(withIdAppended(UnlockedThemes(), themeId));
        SetPlayerCoins(engine::saturateToInt32(int64_t{PlayerCoins()} - coins));
        SetSelectedTheme(themeId);
    }
    if (StatManager* stat = StatManager::Instance())
        stat->LogNormalEvent(StatManagerConstants::EVENT_NS_GAME_UNLOCK_LEVEL, "themeId",
                             std::to_string(themeId));
}

void DataManager::ConfirmBuyBomb(int32_t bombSkinId, int32_t coins) {
    {
        const auto purchase = GroupWrites();
        SetUnlockedBombs(withIdAppended(UnlockedBombs(), bombSkinId));
        SetPlayerCoins(engine::saturateToInt32(int64_t{PlayerCoins()} - coins));
        SetSelectedBomb(bombSkinId);
    }
    if (StatManager* stat = StatManager::Instance())
        stat->LogNormalEvent(StatManagerConstants::EVENT_NS_GAME_UNLOCK_ITEM, "bombSkinId",
                             std::to_string(bombSkinId));
}

std::vector<int32_t> DataManager::GetIntsFromString(const std::string& text) {
    std::vector<int32_t> values;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view piece = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        if (piece.empty()) continue;
        int32_t value = 0;
        std::string error;
        if (engine::parseInt32(piece, value, error)) {
            values.push_back(value);
        } else {
            engine::Log::error("Value in string was not an int.");
            engine::Log::error(error);
        }
    }
    return values;
}

std::string DataManager::GetStringFromInts(const std::vector<int32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(values[i]);
    }
    return text;
}

Level* DataManager::GetCurrentLevelObj() {
    if (LevelList.empty()) return nullptr;
    // Each theme without the current level hands over to the next theme id and searches again.
    for (;;) {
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
            const int64_t index = ((int64_t{currentLevel} - 1) % count + count) % count;
            Level* level = candidates[static_cast<size_t>(index)];
            engine::Log::info("no match, loop around in theme, l=" + level->gameObject().name());
            return level;
        }

        SetSelectedTheme(selectedTheme + 1);
        SetUnlockedThemes(withIdAppended(UnlockedThemes(), selectedTheme + 1));
        SetCurrentLevel(1);
    }
}
