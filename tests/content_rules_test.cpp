/*
 * Runs the content validator over two deliberately broken fixture folders and compares its whole
 * report with a written-out list of problems. Each test builds its own engine and a library on
 * that engine's world, then calls validateAll() once. Both lists are sorted before the comparison,
 * so the order of reporting is free, while a missing, extra, repeated or reworded message fails
 * the test.
 */
#include "engine/content/content.h"
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Works on its own copy, so the report itself keeps its order. Duplicates stay in, so a problem
// reported twice does not match one expected once.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each rule the game registers, on a fixture that breaks each of them once or twice.
TEST(ContentRulesTest, ReportEveryBrokenRuleByFileObjectAndComponent) {
    // Declared before the library, so it is destroyed after it: the library is built on this
    // engine's world.
    engine::Engine engine;
    engine::ContentLibrary content(engine.world(),
                                   fs::path(BLASTLINE_TEST_DATA) / "content" / "rules");
    const auto report = content.validateAll();
    // One mistake can give several lines. Skin id 4 at BombSkinList[1] appears twice, once because
    // the bomb lacks it and once for its thumbnail. Indices count from 0 and are separate from ids
    // and level numbers: LevelList[3] is reported for repeating level 2 of theme 1, which
    // LevelList[1] already holds.
    EXPECT_EQ(
        sorted(report.problems),
        sorted({
            "scenes/Game.json: Game/Manager:DataManager: LevelList has no level 1 of theme 2",
            "scenes/NoLevels.json: NoLevels/Manager:DataManager: LevelList holds no level",
            "scenes/Game.json: Game/Manager:DataManager: LevelList[3] (Again) is level 2 of "
            "theme 1, as LevelList[1] (FarBoss) is; only the first is ever played",
            "levels/far_boss.json: FarBoss/Boss/Body:Enemy: boss stands 30.0 units from the boss "
            "zone Zone, beyond the reach of 15",
            "levels/theme3.json: Theme3:Level: no roadSpline",
            "levels/theme3.json: Theme3:Level: no LevelEndBombTarget (boss zone)",
            "prefabs/truck.json: /components/0/xMax: must be from 1 to 100, got 0",
            "scenes/Game.json: Game/Manager:DataManager: BombSkinList[1] sells skin id 4, which "
            "the bomb carried by Game/Vehicle in scenes/Game.json lacks",
            "scenes/Game.json: Game/Manager:DataManager: BombSkinList[0] (skin id 1) has no "
            "thumbnail",
            "scenes/Game.json: Game/Manager:DataManager: BombSkinList[1] (skin id 4) has no "
            "thumbnail",
            "scenes/Game.json: Game/Manager:DataManager: ThemeList[0] (theme id 5) has no "
            "thumbnail",
            "scenes/Game.json: Game/Manager:DataManager: ThemeList[0] sells theme id 5, which has "
            "no level 1 in LevelList",
            "levels/unlisted.json: in no catalogue (no DataManager.LevelList lists it)",
        }));
}

// The checks behind moving obstacles, progress bars, balloon skins and boss health.
TEST(ContentRulesTest, ReportObstaclePropAndSkinReferencesThatAreMissing) {
    engine::Engine engine;
    engine::ContentLibrary content(engine.world(),
                                   fs::path(BLASTLINE_TEST_DATA) / "content" / "obstacle_rules");
    const auto report = content.validateAll();
    // An unset reference and a set but empty one are different problems: Unset has no pathWays at
    // all, while Empty points to NoWays, which has no children. The catalogue line for
    // zero_boss.json comes on top of its bossHealth line, since no LevelList lists that level.
    EXPECT_EQ(sorted(report.problems),
              sorted({
                  "levels/zero_boss.json: ZeroBoss:Level: bossHealth must be at least 1, got 0",
                  "levels/zero_boss.json: in no catalogue (no DataManager.LevelList lists it)",
                  "prefabs/movers.json: Movers/Unset:squareMoveObs: pathWays is not set",
                  "prefabs/movers.json: Movers/Empty:squareMoveObs: pathWays NoWays has no "
                  "waypoints (children)",
                  "prefabs/movers.json: Movers/HalfLaser:laser: LastPos is not set",
                  "prefabs/movers.json: Movers/HalfLaser:laser: rayPos is not set",
                  "prefabs/movers.json: Movers/Bar:SliderScript: PlatformB is not set",
                  "prefabs/balloon_skins.json: Skins/Bare:BalloonBombDropHandler: balloonPrefab "
                  "is not set",
                  "prefabs/balloon_skins.json: Skins/Bare:BalloonBombDropHandler: no "
                  "RandomMaterial on the same object to colour balloons",
                  "prefabs/balloon_skins.json: Skins/NoColours:RandomMaterial: materialList is "
                  "empty",
              }));
}

}  // namespace
