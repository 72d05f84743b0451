// Cross-file content checks the game relies on, run by --validate-content after every file has
// loaded. Problems name the file, the object's path in it and the component.

#include "bombs/bomb.h"
#include "common/bomb_skin.h"
#include "common/level.h"
#include "common/theme.h"
#include "engine/content/content.h"
#include "game/content_files.h"
#include "game/data_manager.h"
#include "game/road_placement.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "player/powerup_truck.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reach of the boss-fight throws around the boss zone's centre (GameManager starts the fight
// with this radius).
constexpr float kBossReach = 15.0f;

}  // namespace

// The catalogue must hand out a level whatever the saved progress: it is not empty, and every
// theme id up to the highest has a level 1 for the theme advance to land on.
ENGINE_VALIDATION_RULE(CatalogueHasFirstLevels) {
    for (const LoadedFile& file : loadedFiles(content, {"scenes"}))
        for (const DataManager* data : componentsIn<DataManager>(file)) {
            std::set<int32_t> themesWithFirstLevel;
            int32_t highestTheme = 0;
            for (const engine::Ref<Level>& entry : data->LevelList)
                if (const Level* level = entry.get()) {
                    highestTheme = std::max(highestTheme, level->ThemeId);
                    if (level->LevelId == 1) themesWithFirstLevel.insert(level->ThemeId);
                }
            if (highestTheme == 0) {
                problems.push_back(where(file, *data) + ": LevelList holds no level");
                continue;
            }
            for (int32_t theme = 1; theme <= highestTheme; ++theme)
                if (!themesWithFirstLevel.count(theme))
                    problems.push_back(fmt::format("{}: LevelList has no level 1 of theme {}",
                                                   where(file, *data), theme));
        }
}

// The game plays the first catalogue entry with the saved theme and level number, so a second
// entry with the same pair could never be reached.
ENGINE_VALIDATION_RULE(CatalogueLevelsAreDistinct) {
    for (const LoadedFile& file : loadedFiles(content, {"scenes"}))
        for (const DataManager* data : componentsIn<DataManager>(file)) {
            std::map<std::pair<int32_t, int32_t>, std::pair<size_t, const Level*>> firstEntry;
            for (size_t i = 0; i < data->LevelList.size(); ++i) {
                const Level* level = data->LevelList[i].get();
                if (!level) continue;
                const auto [first, inserted] =
                    firstEntry.try_emplace({level->ThemeId, level->LevelId}, i, level);
                if (inserted) continue;
                problems.push_back(fmt::format(
                    "{}: LevelList[{}] ({}) is level {} of theme {}, as LevelList[{}] ({}) is; "
                    "only the first is ever played",
                    where(file, *data), i, level->gameObject().name(), level->LevelId,
                    level->ThemeId, first->second.first,
                    first->second.second->gameObject().name()));
            }
        }
}

// Every level names its boss zone and road, and each boss stands within the throws' reach of the
// zone once the road placements are applied; a boss out of reach can never be beaten.
ENGINE_VALIDATION_RULE(BossesWithinReachOfBossZone) {
    for (const LoadedFile& file : loadedFiles(content, {"levels"}))
        for (const Level* level : componentsIn<Level>(file)) {
            if (!level->roadSpline) problems.push_back(where(file, *level) + ": no roadSpline");
            const engine::GameObject* zone = level->LevelEndBombTarget.get();
            if (!zone) {
                problems.push_back(where(file, *level) + ": no LevelEndBombTarget (boss zone)");
                continue;
            }
            const engine::Vec3 centre = placedWorldPosition(*zone);
            for (const Enemy* enemy : level->gameObject().getComponentsInChildren<Enemy>(true)) {
                if (!enemy->isBoss) continue;
                const float distance =
                    glm::distance(placedWorldPosition(enemy->gameObject()), centre);
                if (distance > kBossReach)
                    problems.push_back(
                        fmt::format("{}: boss stands {:.1f} units from the boss zone {}, beyond "
                                    "the reach of {}",
                                    where(file, *enemy), distance, zone->name(), kBossReach));
            }
        }
}

// A skin the shop sells must exist on the bomb the vehicles carry, or a bought skin shows no bomb
// and makes no explosion.
ENGINE_VALIDATION_RULE(SoldBombSkinsOnTheBomb) {
    const std::vector<LoadedFile> scenes = loadedFiles(content, {"scenes"});
    // Skin ids on each bomb template a vehicle carries, by the vehicle's place.
    std::vector<std::pair<std::string, std::set<int32_t>>> bombs;
    for (const LoadedFile& file : scenes)
        for (const Player* player : componentsIn<Player>(file)) {
            const engine::GameObject* prefab = player->bombPrefab.get();
            const Bomb* bomb = prefab ? prefab->getComponent<Bomb>() : nullptr;
            if (!bomb) {
                problems.push_back(where(file, *player) + ": bombPrefab has no Bomb");
                continue;
            }
            std::set<int32_t> ids;
            for (const engine::Ref<BombSkin>& skin : bomb->bombSkinList)
                if (skin) ids.insert(skin->bombSkinId);
            bombs.emplace_back(fmt::format("{} in {}", objectPath(player->gameObject()), file.path),
                               std::move(ids));
        }
    for (const LoadedFile& file : scenes)
        for (const DataManager* data : componentsIn<DataManager>(file))
            for (size_t i = 0; i < data->BombSkinList.size(); ++i) {
                const BombSkin* skin = data->BombSkinList[i].get();
                if (!skin) continue;
                for (const auto& [vehicle, ids] : bombs)
                    if (!ids.count(skin->bombSkinId))
                        problems.push_back(
                            fmt::format("{}: BombSkinList[{}] sells skin id {}, which the bomb "
                                        "carried by {} lacks",
                                        where(file, *data), i, skin->bombSkinId, vehicle));
            }
}

// The shop shows every skin and theme it sells with its picture, and a theme bought there must
// have a first level, or buying it would play some other theme's level.
ENGINE_VALIDATION_RULE(ShopItemsComplete) {
    for (const LoadedFile& file : loadedFiles(content, {"scenes"}))
        for (const DataManager* data : componentsIn<DataManager>(file)) {
            for (size_t i = 0; i < data->BombSkinList.size(); ++i)
                if (const BombSkin* skin = data->BombSkinList[i].get(); skin && !skin->thumbnail)
                    problems.push_back(
                        fmt::format("{}: BombSkinList[{}] (skin id {}) has no "
                                    "thumbnail",
                                    where(file, *data), i, skin->bombSkinId));
            for (size_t i = 0; i < data->ThemeList.size(); ++i) {
                const Theme* theme = data->ThemeList[i].get();
                if (!theme) continue;
                if (!theme->thumbnail)
                    problems.push_back(
                        fmt::format("{}: ThemeList[{}] (theme id {}) has no "
                                    "thumbnail",
                                    where(file, *data), i, theme->ThemeId));
                const bool hasFirstLevel = std::any_of(
                    data->LevelList.begin(), data->LevelList.end(),
                    [&](const engine::Ref<Level>& level) {
                        return level && level->ThemeId == theme->ThemeId && level->LevelId == 1;
                    });
                if (!hasFirstLevel)
                    problems.push_back(
                        fmt::format("{}: ThemeList[{}] sells theme id {}, which "
                                    "has no level 1 in LevelList",
                                    where(file, *data), i, theme->ThemeId));
            }
        }
}

// A level file that no catalogue lists is never played: most likely a level left out of
// DataManager.LevelList by mistake.
ENGINE_VALIDATION_RULE(EveryLevelInACatalogue) {
    std::set<const engine::GameObject*> listed;
    for (const LoadedFile& file : loadedFiles(content, {"scenes"}))
        for (const DataManager* data : componentsIn<DataManager>(file))
            for (const engine::Ref<Level>& entry : data->LevelList)
                if (const Level* level = entry.get()) listed.insert(&level->gameObject());
    for (const LoadedFile& file : loadedFiles(content, {"levels"}))
        if (!listed.count(file.root))
            problems.push_back(file.path + ": in no catalogue (no DataManager.LevelList lists it)");
}
