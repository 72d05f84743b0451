/*
 * Pins how DataManager keeps the player's progress in the key-value store: key names, list text,
 * defaults and the moment of saving. The tests drive it from both sides, through its setters and
 * by writing raw values into the fixture's store, then look at the opposite side. What should
 * survive a restart is read through a second store opened on the same directory. Purchases are
 * also checked for their commit count and their analytics line, which the fixture's captured log
 * supplies.
 */
#include "game/data_manager.h"
#include "game_test_fixture.h"
#include "services/stat_manager.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

using Ints = std::vector<int32_t>;

class Progress : public GameTest {
  protected:
    // The store as the next run of the game sees it: only what was flushed.
    std::unique_ptr<engine::KeyValueStore> reopened() {
        auto opened = engine::KeyValueStore::open(dataDir.path());
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(opened.store) << opened.error;
        return std::move(opened.store);
    }
};

TEST_F(Progress, FreshInstallReadsTheDefaultsWithoutWritingAnything) {
    EXPECT_EQ(DataManager::PlayerCoins(), 0);
    EXPECT_EQ(DataManager::SelectedBomb(), 1);
    EXPECT_EQ(DataManager::UnlockedBombs(), Ints{1});
    EXPECT_EQ(DataManager::SelectedTheme(), 1);
    EXPECT_EQ(DataManager::UnlockedThemes(), Ints{1});
    EXPECT_EQ(DataManager::CurrentLevel(), 1);
    EXPECT_EQ(DataManager::LastSessionTime(), 0);
    // The fallbacks -99 and "absent" differ from every default above, so getting them back proves
    // that the key does not exist and that the getters stored nothing.
    for (const char* key : {"PlayerCoins", "SelectedBomb", "SelectedTheme", "Theme1_CurrentLevel"})
        EXPECT_EQ(store().getInt(key, -99), -99) << key;
    for (const char* key : {"UnlockedBombs", "UnlockedThemes", "LastSessionTime"})
        EXPECT_EQ(store().getString(key, "absent"), "absent") << key;
    // A missing key is the normal state of a new install and must not be logged.
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(Progress, ReadsGoToTheStoreAndEveryWriteIsFlushedAtOnce) {
    // These values go in behind DataManager's back, so a getter that answered from a cached copy
    // would fail here.
    store().setInt("PlayerCoins", 42);
    store().setString("UnlockedBombs", "3 1");
    EXPECT_EQ(DataManager::PlayerCoins(), 42);
    EXPECT_EQ(DataManager::UnlockedBombs(), (Ints{3, 1}));

    // The test never flushes, so each value can reach the reopened store only if its setter did
    // so.
    DataManager::SetPlayerCoins(7);
    DataManager::SetSelectedBomb(3);
    DataManager::SetUnlockedThemes({1, 4});
    // The level must be set before theme 2 is selected below: it is stored under the theme
    // selected at this moment, still the default 1, hence the key Theme1_CurrentLevel.
    DataManager::SetCurrentLevel(9);
    // This value does not fit in 32 bits, so it also shows that the time keeps its full width
    // through the text form.
    DataManager::SetLastSessionTime(1700000000123);
    DataManager::SetUnlockedBombs({1, 2});
    DataManager::SetSelectedTheme(2);
    auto saved = reopened();
    EXPECT_EQ(saved->getInt("PlayerCoins", 0), 7);
    EXPECT_EQ(saved->getInt("SelectedBomb", 0), 3);
    EXPECT_EQ(saved->getString("UnlockedThemes", ""), "1 4");
    EXPECT_EQ(saved->getInt("Theme1_CurrentLevel", 0), 9);
    EXPECT_EQ(saved->getString("LastSessionTime", ""), "1700000000123");
    EXPECT_EQ(saved->getString("UnlockedBombs", ""), "1 2");
    EXPECT_EQ(saved->getInt("SelectedTheme", 0), 2);
    EXPECT_EQ(DataManager::LastSessionTime(), 1700000000123);
}

TEST_F(Progress, UnlockedListTextIsReadPieceByPiece) {
    struct Case {
        const char* text;
        Ints ids;
        std::vector<const char*> rejected;  // pieces named by the second error line, in order
    };
    // Pieces are split at any white space. One sign and leading zeros are accepted, order and
    // duplicates are kept, and a bad piece is skipped without ending the read. For example
    // 2147483648 is one above INT32_MAX, so "99999999999 4 2147483648" yields only 4.
    const Case cases[] = {
        {"1  3", {1, 3}, {}},
        {" 1 3 ", {1, 3}, {}},
        {"1 x 3", {1, 3}, {"x"}},
        {"", {}, {}},
        {"   ", {}, {}},
        {"3 1 3", {3, 1, 3}, {}},
        {"+5 -6 007", {5, -6, 7}, {}},
        {"\t7\n 8", {7, 8}, {}},
        {"-2147483648 2147483647", {INT32_MIN, INT32_MAX}, {}},
        {"99999999999 4 2147483648", {4}, {"99999999999", "2147483648"}},
        {"+-5 3x 1.5 + 2", {2}, {"+-5", "3x", "1.5", "+"}},
        {"1,2", {}, {"1,2"}},
    };
    for (const Case& c : cases) {
        log->clear();
        EXPECT_EQ(DataManager::GetIntsFromString(c.text), c.ids) << '"' << c.text << '"';
        const auto errors = errorLines();
        // Each rejected piece logs two lines, a fixed message and then one quoting the piece, so
        // piece i owns entries 2i and 2i + 1. ASSERT stops the test before the loop could index
        // past the end.
        ASSERT_EQ(errors.size(), 2 * c.rejected.size()) << '"' << c.text << '"';
        for (size_t i = 0; i < c.rejected.size(); ++i) {
            EXPECT_EQ(errors[2 * i], "Value in string was not an int.");
            EXPECT_NE(errors[2 * i + 1].find('"' + std::string(c.rejected[i]) + '"'),
                      std::string::npos)
                << errors[2 * i + 1];
        }
    }
}

TEST_F(Progress, UnlockedListTextIsWrittenWithSingleSpaces) {
    const std::pair<Ints, const char*> cases[] = {
        {{}, ""}, {{1}, "1"}, {{1, 2, 2}, "1 2 2"}, {{-3, 0, INT32_MAX}, "-3 0 2147483647"}};
    for (const auto& [ids, text] : cases) {
        EXPECT_EQ(DataManager::GetStringFromInts(ids), text);
        // Reading the written text back must give the same list, duplicates and negative numbers
        // included.
        EXPECT_EQ(DataManager::GetIntsFromString(text), ids);
    }
    // An empty list is kept as the empty text, which reads back empty, not as the default [1].
    DataManager::SetUnlockedThemes({});
    EXPECT_EQ(store().getString("UnlockedThemes", "absent"), "");
    EXPECT_EQ(DataManager::UnlockedThemes(), Ints{});
}

TEST_F(Progress, PurchasesUnlockPayForSelectAndReportInThatOrder) {
    struct Case {
        bool theme;
        int32_t id, price, coinsBefore;
        // An absent list and an empty one differ: absent starts from the default [1], so buying 3
        // gives "1 3", while empty gives just the bought id.
        std::optional<const char*> listBefore;  // nullopt: key absent
        const char* listAfter;
        int32_t coinsAfter;
        const char* event;
    };
    // An id already owned is appended again, and an unreadable piece disappears when the list is
    // rewritten, as "1 x" becomes "1 4". For the limits, a balance of minimum + 10 less 50 stays
    // at the minimum, and 100 less the minimum price would be 2147483748, so it stops at the
    // maximum.
    const Case cases[] = {
        {false, 2, 30, 100, "1", "1 2", 70,
         "LogSimpleEvent ns_game_unlock_item key=bombSkinId, val=2"},
        {false, 2, 0, 5, "1 2", "1 2 2", 5,
         "LogSimpleEvent ns_game_unlock_item key=bombSkinId, val=2"},
        {true, 3, 40, 40, std::nullopt, "1 3", 0,
         "LogSimpleEvent ns_game_unlock_level key=themeId, val=3"},
        {true, 2, 0, 0, "", "2", 0, "LogSimpleEvent ns_game_unlock_level key=themeId, val=2"},
        // The shop never asks more than the balance; the purchase itself does not check.
        {true, 4, 50, 10, "1 x", "1 4", -40,
         "LogSimpleEvent ns_game_unlock_level key=themeId, val=4"},
        // The balance stops at the 32-bit limits instead of wrapping round.
        {false, 3, 50, std::numeric_limits<int32_t>::min() + 10, "1", "1 3",
         std::numeric_limits<int32_t>::min(),
         "LogSimpleEvent ns_game_unlock_item key=bombSkinId, val=3"},
        {true, 2, std::numeric_limits<int32_t>::min(), 100, "1", "1 2",
         std::numeric_limits<int32_t>::max(),
         "LogSimpleEvent ns_game_unlock_level key=themeId, val=2"},
    };
    for (const Case& c : cases) {
        store().eraseAll();
        const char* listKey = c.theme ? "UnlockedThemes" : "UnlockedBombs";
        if (c.listBefore) store().setString(listKey, *c.listBefore);
        store().setInt("PlayerCoins", c.coinsBefore);
        // The setup is flushed before the counter is read, so its own commit is not taken for the
        // purchase's.
        store().flush();
        log->clear();
        const int commitsBefore = storeCommits();

        if (c.theme)
            DataManager::ConfirmBuyTheme(c.id, c.price);
        else
            DataManager::ConfirmBuyBomb(c.id, c.price);
        // Unlock, payment and selection in one commit: no kill can keep a part of them.
        EXPECT_EQ(storeCommits() - commitsBefore, 1);

        auto saved = reopened();
        SCOPED_TRACE(std::string(listKey) + " id " + std::to_string(c.id));
        EXPECT_EQ(saved->getString(listKey, "absent"), c.listAfter);
        EXPECT_EQ(saved->getInt("PlayerCoins", -1), c.coinsAfter);
        EXPECT_EQ(saved->getInt(c.theme ? "SelectedTheme" : "SelectedBomb", -1), c.id);
        // The log was cleared just before the purchase, so this counts the events of this case
        // alone.
        EXPECT_EQ(countLines(c.event), 1);
    }
    // The analytics manager was created on the spot for the first event and reused afterwards.
    EXPECT_EQ(world().findAll<StatManager>().size(), 1u);
    EXPECT_NE(world().findObject("StatManager"), nullptr);
}

TEST_F(Progress, CurrentLevelFollowsTheSelectedTheme) {
    DataManager::SetSelectedTheme(2);
    DataManager::SetCurrentLevel(5);
    // The key is built from the selected theme's number, so selecting a theme switches to another
    // stored level and leaves the others untouched.
    EXPECT_EQ(store().getInt("Theme2_CurrentLevel", -1), 5);
    EXPECT_EQ(store().getInt("Theme1_CurrentLevel", -1), -1);

    store().setInt("Theme1_CurrentLevel", 3);
    DataManager::SetSelectedTheme(1);
    EXPECT_EQ(DataManager::CurrentLevel(), 3);
    DataManager::SetSelectedTheme(2);
    EXPECT_EQ(DataManager::CurrentLevel(), 5);
}

TEST_F(Progress, ErasingTheStoreBringsBackEveryDefault) {
    DataManager::ConfirmBuyBomb(3, 0);
    DataManager::ConfirmBuyTheme(2, 0);
    // The purchase above also selected theme 2, so this level is stored for theme 2.
    DataManager::SetCurrentLevel(4);
    store().eraseAll();
    // Nothing is reloaded after the erase: the getters must notice by themselves that the keys are
    // gone.
    EXPECT_EQ(DataManager::SelectedBomb(), 1);
    EXPECT_EQ(DataManager::UnlockedBombs(), Ints{1});
    EXPECT_EQ(DataManager::SelectedTheme(), 1);
    EXPECT_EQ(DataManager::UnlockedThemes(), Ints{1});
    EXPECT_EQ(DataManager::CurrentLevel(), 1);
}

TEST_F(Progress, UnreadableSessionTimeFallsBackToZeroWithAnError) {
    store().setString("LastSessionTime", "yesterday");
    EXPECT_EQ(DataManager::LastSessionTime(), 0);
    // Unlike a bad list piece, a bad time logs a single line, and that line contains the rejected
    // text.
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_NE(errorLines()[0].find("yesterday"), std::string::npos);
}

TEST_F(Progress, InstanceIsTheDataManagerCreatedLast) {
    auto* first = world().createObject("Data")->addComponent<DataManager>();
    // No frame is stepped in between, so the instance must already be set when addComponent
    // returns.
    EXPECT_EQ(DataManager::instance.get(), first);
    auto* second = world().createObject("Data")->addComponent<DataManager>();
    EXPECT_EQ(DataManager::instance.get(), second);
}

}  // namespace
