/*
 * Checks which level template DataManager::GetCurrentLevelObj picks for the progress held in the
 * key-value store. The tests fill a LevelList, write the selected theme and that theme's level
 * counter, ask for the level, and then compare the template's name, the log lines and the stored
 * values. Together they cover a direct match, wrapping around in the last theme, moving on to a
 * later theme, and the fallbacks for themes or lists without usable levels. The last test loads
 * the same kind of catalogue from JSON files and checks that a copy of the picked template refers
 * to its own children.
 */
#include "engine/content/content.h"
#include "game/data_manager.h"
#include "game_test_fixture.h"

#include <fstream>

#include <utility>

namespace {

using Lines = std::vector<std::string>;

class Catalogue : public GameTest {
  protected:
    // A level template named "t<theme>_l<level>" unless a name is given.
    Level* makeLevel(int32_t themeId, int32_t levelId, std::string name = {}) {
        // Theme 2, level 1 becomes "t2_l1"; the expected names in the tests rely on this pattern.
        if (name.empty()) name = "t" + std::to_string(themeId) + "_l" + std::to_string(levelId);
        auto* level = world().createTemplateObject(std::move(name))->addComponent<Level>();
        level->ThemeId = themeId;
        level->LevelId = levelId;
        return level;
    }
    // The pairs go into LevelList in the order given, and both wrapping and the first-level
    // fallback depend on that order.
    DataManager& catalogue(const std::vector<std::pair<int32_t, int32_t>>& levels) {
        auto* data = world().createObject("DataManager")->addComponent<DataManager>();
        for (auto [themeId, levelId] : levels)
            data->LevelList.emplace_back(makeLevel(themeId, levelId));
        return *data;
    }
    // The catalogue of the examples: theme 1 with levels 1, 2, 3, theme 2 with levels 1, 2.
    DataManager& example() { return catalogue({{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}}); }

    // Writes the selected theme and that theme's own counter, such as "Theme2_CurrentLevel".
    // Counters of other themes keep their values, so calls for different themes in one test do not
    // disturb each other.
    void progress(int32_t theme, int32_t level) {
        store().setInt("SelectedTheme", theme);
        store().setInt("Theme" + std::to_string(theme) + "_CurrentLevel", level);
        store().flush();
    }
    // A null pick becomes "(none)", so a missing level shows up as a readable mismatch instead of
    // a crash.
    static std::string nameOf(const Level* level) {
        return level ? level->gameObject().name() : "(none)";
    }
};

TEST_F(Catalogue, PicksTheCurrentLevelOrLoopsAroundInTheLastTheme) {
    struct Case {
        int32_t theme, level;
        const char* picked;
        Lines lines;
    };
    // Theme 2 is the highest theme, so a counter without a match wraps: 3 gives (3 - 1) mod 2 = 0,
    // which is t2_l1. For 0 the index must be 1, although -1 % 2 is -1 in C++. For INT32_MIN the
    // subtraction does not fit in 32 bits, yet the expected index is still 1.
    const Case cases[] = {
        {1, 1, "t1_l1", {"CurrentLevel = 1, SelectedTheme = 1", "level in theme found, l=t1_l1"}},
        {1, 2, "t1_l2", {"CurrentLevel = 2, SelectedTheme = 1", "level in theme found, l=t1_l2"}},
        {2, 2, "t2_l2", {"CurrentLevel = 2, SelectedTheme = 2", "level in theme found, l=t2_l2"}},
        // Index (level - 1) mod 2 over theme 2's levels in catalogue order.
        {2,
         3,
         "t2_l1",
         {"CurrentLevel = 3, SelectedTheme = 2", "no match, loop around in theme, l=t2_l1"}},
        {2,
         4,
         "t2_l2",
         {"CurrentLevel = 4, SelectedTheme = 2", "no match, loop around in theme, l=t2_l2"}},
        {2,
         5,
         "t2_l1",
         {"CurrentLevel = 5, SelectedTheme = 2", "no match, loop around in theme, l=t2_l1"}},
        // Counters below 1 are never stored by the game; they still pick a level of the theme.
        {2,
         0,
         "t2_l2",
         {"CurrentLevel = 0, SelectedTheme = 2", "no match, loop around in theme, l=t2_l2"}},
        {2,
         -3,
         "t2_l1",
         {"CurrentLevel = -3, SelectedTheme = 2", "no match, loop around in theme, l=t2_l1"}},
        {2,
         INT32_MIN,
         "t2_l2",
         {"CurrentLevel = -2147483648, SelectedTheme = 2",
          "no match, loop around in theme, l=t2_l2"}},
    };
    DataManager& data = example();
    for (const Case& c : cases) {
        progress(c.theme, c.level);
        // Cleared after the progress is written, so the comparison below sees just the lines of
        // this one pick.
        log->clear();
        SCOPED_TRACE("theme " + std::to_string(c.theme) + " level " + std::to_string(c.level));
        EXPECT_EQ(nameOf(data.GetCurrentLevelObj()), c.picked);
        EXPECT_EQ(log->lines(), c.lines);
        // Picking never moves the progress on.
        EXPECT_EQ(DataManager::SelectedTheme(), c.theme);
        EXPECT_EQ(DataManager::CurrentLevel(), c.level);
        // The default "absent" tells a key that was not written from one holding an empty list.
        EXPECT_EQ(store().getString("UnlockedThemes", "absent"), "absent");
    }
}

// Theme 1 ends at level 3 and a higher theme exists, so counter 4 moves the player to theme 2 at
// level 1 instead of wrapping.
TEST_F(Catalogue, ThemeWithoutTheLevelHandsOverTheNextThemeForFree) {
    DataManager& data = example();
    progress(1, 4);
    // A balance above zero lets a charge for the new theme show up in the check further down.
    store().setInt("PlayerCoins", 25);
    EXPECT_EQ(nameOf(data.GetCurrentLevelObj()), "t2_l1");
    EXPECT_EQ(log->lines(),
              (Lines{"CurrentLevel = 4, SelectedTheme = 1", "CurrentLevel = 1, SelectedTheme = 2",
                     "level in theme found, l=t2_l1"}));
    // Opens the store a second time from its directory, so these values come from what was saved
    // and not from the memory of the live store.
    auto saved = engine::KeyValueStore::open(dataDir.path()).store;
    EXPECT_EQ(saved->getInt("SelectedTheme", 0), 2);
    EXPECT_EQ(saved->getString("UnlockedThemes", ""), "1 2");
    EXPECT_EQ(saved->getInt("Theme2_CurrentLevel", 0), 1);
    // The theme left behind keeps its counter at 4.
    EXPECT_EQ(saved->getInt("Theme1_CurrentLevel", 0), 4);
    EXPECT_EQ(DataManager::PlayerCoins(), 25);
    EXPECT_EQ(world().findObject("StatManager"), nullptr);  // no analytics event either
}

TEST_F(Catalogue, AdvanceWalksEveryThemeIdUpToOneWithALevelOne) {
    // Theme 2 has no level 1, theme 3 has none at all; theme 2 is owned already.
    DataManager& data = catalogue({{1, 1}, {2, 2}, {4, 2}, {4, 1}});
    progress(1, 2);
    store().setString("UnlockedThemes", "1 2");
    // Counter 2 has no match in theme 1. Theme 2 is tried at level 1 but holds just level 2, theme
    // 3 holds nothing, and theme 4 has a level 1, listed after its level 2, so the match goes by
    // id and not by position.
    EXPECT_EQ(nameOf(data.GetCurrentLevelObj()), "t4_l1");
    EXPECT_EQ(log->lines(),
              (Lines{"CurrentLevel = 2, SelectedTheme = 1", "CurrentLevel = 1, SelectedTheme = 2",
                     "CurrentLevel = 1, SelectedTheme = 3", "CurrentLevel = 1, SelectedTheme = 4",
                     "level in theme found, l=t4_l1"}));
    // Each step appends its theme id without looking for it in the list first: "1 2" gains 2, 3
    // and 4, and the 2 stands there twice.
    EXPECT_EQ(store().getString("UnlockedThemes", ""), "1 2 2 3 4");
    for (const char* key : {"Theme2_CurrentLevel", "Theme3_CurrentLevel", "Theme4_CurrentLevel"})
        EXPECT_EQ(store().getInt(key, 0), 1) << key;
}

TEST_F(Catalogue, LevelsAreMatchedByIdAndWrappedInCatalogueOrder) {
    auto* data = world().createObject("DataManager")->addComponent<DataManager>();
    for (auto [levelId, name] : {std::pair{2, "second"}, {1, "first"}, {1, "first again"}})
        data->LevelList.emplace_back(makeLevel(1, levelId, name));
    // Counters 1 and 2 match by id, and of the two levels with id 1 the earlier entry wins. The
    // others wrap over three entries: 4 gives index 0 ("second"), 5 gives 1 ("first") and 6 gives
    // 2 ("first again").
    const std::pair<int32_t, const char*> cases[] = {
        {1, "first"}, {2, "second"}, {4, "second"}, {5, "first"}, {6, "first again"}};
    for (auto [level, picked] : cases) {
        progress(1, level);
        EXPECT_EQ(nameOf(data->GetCurrentLevelObj()), picked) << "level " << level;
    }
}

// ThemeList goes up to 3, but LevelList has levels for theme 1 alone. Theme 1 therefore counts as
// the last theme, and counter 3 wraps to (3 - 1) mod 2 = 0 instead of moving on to theme 2.
TEST_F(Catalogue, HighestThemeComesFromTheLevelsNotFromTheShop) {
    DataManager& data = catalogue({{1, 1}, {1, 2}});
    for (int32_t themeId : {1, 2, 3}) {
        auto* theme = world().createTemplateObject("theme")->addComponent<Theme>();
        theme->ThemeId = themeId;
        data.ThemeList.emplace_back(theme);
    }
    progress(1, 3);
    EXPECT_EQ(nameOf(data.GetCurrentLevelObj()), "t1_l1");
    EXPECT_EQ(DataManager::SelectedTheme(), 1);
    EXPECT_EQ(store().getString("UnlockedThemes", "absent"), "absent");
}

TEST_F(Catalogue, ThemeWithNoLevelsFallsBackToTheFirstLevelOfTheCatalogue) {
    DataManager& data = example();
    progress(5, 2);  // e.g. a theme the shop sold without levels
    EXPECT_EQ(nameOf(data.GetCurrentLevelObj()), "t1_l1");
    EXPECT_EQ(log->lines(),
              (Lines{"CurrentLevel = 2, SelectedTheme = 5",
                     "no level for theme 5, using the first level of the catalogue, l=t1_l1"}));
    EXPECT_EQ(errorLines().size(), 1u);
    // The fallback lends a level for this pick and leaves the stored progress as it was.
    EXPECT_EQ(DataManager::SelectedTheme(), 5);
    EXPECT_EQ(DataManager::CurrentLevel(), 2);
}

TEST_F(Catalogue, EmptyOrBrokenCatalogues) {
    auto* data = world().createObject("DataManager")->addComponent<DataManager>();
    // An empty list gives null without a log line, unlike the list of missing entries at the end
    // of this test.
    EXPECT_EQ(data->GetCurrentLevelObj(), nullptr);
    EXPECT_TRUE(log->entries().empty());

    // A missing entry is skipped with an error line; the rest of the catalogue still counts.
    data->LevelList = {engine::Ref<Level>(), engine::Ref<Level>(makeLevel(1, 2))};
    progress(1, 2);
    log->clear();
    EXPECT_EQ(nameOf(data->GetCurrentLevelObj()), "t1_l2");
    EXPECT_EQ(errorLines(), Lines{"DataManager.LevelList[0] is missing, skipped"});

    // The list has an entry but no usable level. The skip line comes first, so the error about the
    // whole list is the last one.
    data->LevelList = {engine::Ref<Level>()};
    EXPECT_EQ(data->GetCurrentLevelObj(), nullptr);
    EXPECT_EQ(errorLines().back(), "DataManager.LevelList holds no level");
}

TEST_F(Catalogue, ContentNamesLevelTemplatesByPathAndTheCopyKeepsItsRoad) {
    const auto content = dataDir.path() / "content";
    // The parent folder is created first because std::ofstream does not create directories.
    const auto write = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories((content / path).parent_path());
        std::ofstream(content / path) << text;
    };
    for (int levelId : {1, 2})
        write("levels/t1_l" + std::to_string(levelId) + ".json",
              R"({"name": "t1_l)" + std::to_string(levelId) + R"(",
                  "components": [{"type": "Level", "ThemeId": 1, "LevelId": )" +
                  std::to_string(levelId) + R"(, "bossHealth": 80,
                                  "roadSpline": "#Road", "LevelEndBombTarget": "#Road/BossZone"}],
                  "children": [{"name": "Road",
                                "components": [{"type": "RoadPath", "points": [[0,0,0], [0,0,50]]}],
                                "children": [{"name": "BossZone", "position": [0, 0, 50]}]}]})");
    write("prefabs/data.json", R"({"name": "Data", "components": [{"type": "DataManager",
          "LevelList": ["levels/t1_l1.json", "levels/t1_l2.json"], "offlineGiftCoins": 5}]})");

    engine::ContentLibrary library(world(), content);
    std::string error;
    engine::GameObject* dataTemplate = library.loadTemplate("prefabs/data.json", error);
    ASSERT_NE(dataTemplate, nullptr) << error;
    auto* data = world().instantiate(*dataTemplate)->getComponent<DataManager>();
    // The instance is the live copy's component, not the one on the loaded template.
    ASSERT_EQ(DataManager::instance.get(), data);
    EXPECT_EQ(data->offlineGiftCoins, 5);

    progress(1, 2);
    Level* picked = data->GetCurrentLevelObj();
    ASSERT_NE(picked, nullptr);
    // The pick is still the template; a caller that wants a level in the scene has to instantiate
    // it, as done below.
    EXPECT_TRUE(picked->gameObject().isTemplate());
    EXPECT_EQ(picked->gameObject().name(), "t1_l2");

    auto* built = world().instantiate(picked->gameObject())->getComponent<Level>();
    EXPECT_EQ(built->bossHealth, 80);
    ASSERT_TRUE(built->roadSpline);
    // Comparing addresses with the copy's own children catches a reference that still points into
    // the template.
    EXPECT_EQ(&built->roadSpline->gameObject(), &built->transform().find("Road")->gameObject());
    EXPECT_EQ(built->LevelEndBombTarget.get(),
              &built->transform().find("Road/BossZone")->gameObject());
    EXPECT_FLOAT_EQ(built->roadSpline->length(), 50.0f);
}

}  // namespace
