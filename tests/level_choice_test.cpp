/*
 * Checks the --level option in its two steps. LevelChoice::parse turns text such as 2:3 into a
 * theme and a level by form alone, and apply looks the pair up in the level catalogue of the
 * content directory before it writes the selection to the store. Both give an error text on
 * refusal, and a refused apply must leave the store as it was.
 */
#include "game/level_choice.h"
#include "game/data_manager.h"
#include "game_test_fixture.h"

#include <fstream>

namespace {

TEST(LevelChoiceParse, ThemeColonLevelOfWholePositiveNumbers) {
    struct Case {
        const char* text;
        int32_t theme, level;  // 0: refused
    };
    // The refused texts cover a missing part, zero, a minus sign, trailing characters, a third
    // part and a theme too large for 32 bits.
    for (const Case& c :
         {Case{"2:3", 2, 3}, Case{"1:12", 1, 12}, Case{"2", 0, 0}, Case{"0:1", 0, 0},
          Case{"1:0", 0, 0}, Case{"-1:2", 0, 0}, Case{"1:2x", 0, 0}, Case{":2", 0, 0},
          Case{"1:", 0, 0}, Case{"1:2:3", 0, 0}, Case{"99999999999:1", 0, 0}}) {
        std::string error;
        const auto choice = LevelChoice::parse(c.text, error);
        if (c.theme == 0) {
            EXPECT_FALSE(choice) << c.text;
            EXPECT_EQ(error, std::string("--level ") + c.text +
                                 ": expected THEME:N with whole numbers of at least 1, as in 2:3");
        } else {
            // Has to be an ASSERT, because the lines after it dereference the optional.
            ASSERT_TRUE(choice) << c.text << ": " << error;
            EXPECT_EQ(choice->theme, c.theme);
            EXPECT_EQ(choice->level, c.level);
        }
    }
}

class LevelChoiceApply : public GameTest {
  protected:
    LevelChoiceApply() {
        const auto write = [&](const std::string& path, const std::string& text) {
            std::filesystem::create_directories((content / path).parent_path());
            std::ofstream(content / path) << text;
        };
        // Theme 1 gets two levels and theme 2 only one, so 2:2 is a pair whose numbers both occur
        // but which does not exist.
        for (auto [theme, level] : {std::pair{1, 1}, {1, 2}, {2, 1}})
            write(fmt::format("levels/t{}_l{}.json", theme, level),
                  fmt::format(R"({{"name": "t{0}_l{1}", "components": [{{"type": "Level",
                                   "ThemeId": {0}, "LevelId": {1}}}]}})",
                              theme, level));
        write("scenes/MyLevel.json", R"({"name": "MyLevel", "children": [{"name": "Game",
              "components": [{"type": "DataManager", "LevelList": ["levels/t1_l1.json",
              "levels/t1_l2.json", "levels/t2_l1.json"]}]}]})");
    }
    // Initialised before the constructor's body runs, which writes the files under it.
    std::filesystem::path content = dataDir.path() / "content";
};

TEST_F(LevelChoiceApply, SelectsTheThemeAndItsLevelInTheStoreOrNamesTheLevelsThereAre) {
    engine::ContentLibrary library(world(), content);
    // Theme 1 is selected first, so the level set next is stored as that theme's. Starting at 1:2
    // makes both the switch to theme 2 and the untouched place in theme 1 visible.
    DataManager::SetSelectedTheme(1);
    DataManager::SetCurrentLevel(2);
    std::string error;
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    ASSERT_TRUE((LevelChoice{2, 1}.apply(library, error))) << error;
    EXPECT_EQ(store().getInt("SelectedTheme", 0), 2);
    EXPECT_EQ(store().getInt("Theme2_CurrentLevel", 0), 1);
    EXPECT_EQ(store().getInt("Theme1_CurrentLevel", 0), 2);  // the other theme keeps its place

    EXPECT_FALSE((LevelChoice{2, 2}.apply(library, error)));
    EXPECT_EQ(error,
              "--level 2:2: no such level in the catalogue of scenes/MyLevel.json (levels: 1:1, "
              "1:2, 2:1)");
    EXPECT_EQ(store().getInt("SelectedTheme", 0), 2);  // a refused choice writes nothing
    EXPECT_EQ(store().getInt("Theme2_CurrentLevel", 0), 1);
}

}  // namespace
