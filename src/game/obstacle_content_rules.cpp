// Content checks for the components that move obstacles and props, the placed bombs and the
// balloon skin: the references they follow every frame must be there, or they stand still,
// draw nothing or release nothing without a word.

#include "bombs/balloon_bomb_drop_handler.h"
#include "common/level.h"
#include "engine/content/content.h"
#include "game/content_files.h"
#include "level_objects/racing/laser.h"
#include "level_objects/racing/slider_script.h"
#include "level_objects/racing/square_move_obs.h"
#include "level_objects/random_material.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

// Every folder that holds object files.
std::vector<LoadedFile> objectFiles(engine::ContentLibrary& content) {
    return loadedFiles(content, {"scenes", "prefabs", "levels"});
}

void requireSet(std::vector<std::string>& problems, const LoadedFile& file,
                const engine::Component& component, const engine::Ref<engine::GameObject>& ref,
                const char* field) {
    if (!ref) problems.push_back(fmt::format("{}: {} is not set", where(file, component), field));
}

}  // namespace

// A boss of health 0 is dead before the fight and its health bar divides by nothing.
ENGINE_VALIDATION_RULE(BossHealthAtLeastOne) {
    for (const LoadedFile& file : loadedFiles(content, {"levels"}))
        for (const Level* level : componentsIn<Level>(file))
            if (level->bossHealth < 1)
                problems.push_back(fmt::format("{}: bossHealth must be at least 1, got {}",
                                               where(file, *level), level->bossHealth));
}

// A waypoint mover runs round the children of its pathWays.
ENGINE_VALIDATION_RULE(WaypointParentsHaveChildren) {
    for (const LoadedFile& file : objectFiles(content))
        for (const Racing::squareMoveObs* mover : componentsIn<Racing::squareMoveObs>(file)) {
            const engine::GameObject* ways = mover->pathWays.get();
            if (!ways)
                problems.push_back(where(file, *mover) + ": pathWays is not set");
            else if (ways->transform().childCount() == 0)
                problems.push_back(fmt::format("{}: pathWays {} has no waypoints (children)",
                                               where(file, *mover), ways->name()));
        }
}

// A laser slides between its two end points and casts its beam from rayPos.
ENGINE_VALIDATION_RULE(LaserEndPointsSet) {
    for (const LoadedFile& file : objectFiles(content))
        for (const Racing::laser* beam : componentsIn<Racing::laser>(file)) {
            requireSet(problems, file, *beam, beam->startPos, "startPos");
            requireSet(problems, file, *beam, beam->LastPos, "LastPos");
            requireSet(problems, file, *beam, beam->rayPos, "rayPos");
        }
}

// A progress bar measures the Player object between its two platforms.
ENGINE_VALIDATION_RULE(SliderPlatformsSet) {
    for (const LoadedFile& file : objectFiles(content))
        for (const Racing::SliderScript* bar : componentsIn<Racing::SliderScript>(file)) {
            requireSet(problems, file, *bar, bar->PlatformA, "PlatformA");
            requireSet(problems, file, *bar, bar->PlatformB, "PlatformB");
            requireSet(problems, file, *bar, bar->Player, "Player");
        }
}

// A balloon skin copies its balloon template and colours it with the material its
// RandomMaterial picked.
ENGINE_VALIDATION_RULE(BalloonSkinsHaveBalloonAndColours) {
    for (const LoadedFile& file : objectFiles(content))
        for (const BalloonBombDropHandler* handler : componentsIn<BalloonBombDropHandler>(file)) {
            if (!handler->balloonPrefab)
                problems.push_back(where(file, *handler) + ": balloonPrefab is not set");
            const auto* colours = handler->gameObject().getComponent<RandomMaterial>();
            if (!colours)
                problems.push_back(where(file, *handler) +
                                   ": no RandomMaterial on the same object to colour balloons");
            else if (colours->materialList.empty() && !colours->activeMaterial)
                problems.push_back(where(file, *colours) + ": materialList is empty");
        }
}
