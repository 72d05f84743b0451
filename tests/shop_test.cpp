// The shipped shop scene, run in this process on the game's own content: every press goes
// through pointer input to the scene's buttons, and what the player sees (tabs, titles, locks,
// highlights, popups, the balance) and what the store keeps are read back.

#include "common/level.h"
#include "engine/ui/image.h"
#include "game/data_manager.h"
#include "game/game_manager.h"
#include "game_app_fixture.h"
#include "store_commits.h"
#include "ui/bomb_item.h"
#include "ui/shop_manager.h"
#include "ui/theme_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vec2;

class ShopTest : public GameAppTest {
  protected:
    void openShop() {
        ASSERT_NO_FATAL_FAILURE(open("MyStore"));
        ASSERT_TRUE(ShopManager::instance);
        shop = ShopManager::instance.get();
        frame();  // lays the built lists out
    }

    BombItem* bombItem(int32_t id) {
        for (engine::Transform* child : shop->BombItemHolder->transform().children())
            if (auto* item = child->gameObject().getComponent<BombItem>();
                item && item->bombId == id)
                return item;
        return nullptr;
    }
    ThemeItem* themeItem(int32_t id) {
        for (engine::Transform* child : shop->ThemeItemHolder->transform().children())
            if (auto* item = child->gameObject().getComponent<ThemeItem>();
                item && item->themeNo == id)
                return item;
        return nullptr;
    }
    // What an item shows (on its page, shown or not): highlight, lock with coin icon and price.
    template <typename Item>
    static std::string looks(const Item* item) {
        if (!item) return "missing";
        const auto on = [](const engine::Ref<GameObject>& part) {
            return part && part->activeSelf();
        };
        const bool lock = on(item->lockIcon);
        EXPECT_EQ(on(item->Coin), lock);
        EXPECT_EQ(item->CoinText->gameObject().activeSelf(), lock);
        return std::string(on(item->BackSelected) ? "selected" : "") +
               (lock ? "locked " + item->CoinText->text : "owned");
    }
    bool anyPopup() {
        return shown(shop->popupConfirmBuy) || shown(shop->popupNotEnoughCoin) ||
               shown(shop->popupNotEnoughCoinVideoAds);
    }

    ShopManager* shop = nullptr;
};

TEST_F(ShopTest, FirstVisitOpensTheBombTabWithTheStartingItemsOwned) {
    ASSERT_NO_FATAL_FAILURE(openShop());
    EXPECT_EQ(shop->TitleText->text, "Select Bomb");
    EXPECT_TRUE(shown(shop->BombTab));
    EXPECT_FALSE(shown(shop->ThemeTab));
    EXPECT_TRUE(shop->BombButton->enabled());
    EXPECT_FALSE(shop->ThemeButton->enabled());
    EXPECT_FALSE(anyPopup());
    EXPECT_EQ(shop->PlayerCoinText->text, "0");

    // One item per catalogue entry, in catalogue order, with the record's name and picture.
    const DataManager& catalogue = *DataManager::instance;
    std::vector<std::string> names;
    for (engine::Transform* child : shop->BombItemHolder->transform().children()) {
        const BombItem* item = child->gameObject().getComponent<BombItem>();
        ASSERT_NE(item, nullptr);
        const BombSkin& skin = *catalogue.BombSkinList[names.size()];
        EXPECT_EQ(item->bombId, skin.bombSkinId);
        EXPECT_EQ(item->BombText->text, skin.bombName);
        ASSERT_TRUE(skin.thumbnail);
        EXPECT_EQ(item->thumbnail->picture, skin.thumbnail);
        names.push_back(item->bombName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Classic", "Golden", "Neon", "Balloon"}));
    ASSERT_EQ(shop->ThemeItemHolder->transform().childCount(), 3);
    EXPECT_EQ(themeItem(2)->ThemeText->text, "Canyon");
    EXPECT_EQ(themeItem(2)->thumbnail->picture, catalogue.ThemeList[1]->thumbnail);
    EXPECT_EQ(themeItem(3)->ThemeText->text, "Glacier");
    ASSERT_TRUE(catalogue.ThemeList[2]->thumbnail);
    EXPECT_EQ(themeItem(3)->thumbnail->picture, catalogue.ThemeList[2]->thumbnail);

    EXPECT_EQ(looks(bombItem(1)), "selectedowned");
    EXPECT_EQ(looks(bombItem(2)), "locked 15000");
    EXPECT_EQ(looks(bombItem(3)), "locked 120000");
    EXPECT_EQ(looks(bombItem(4)), "locked 40000");
    EXPECT_EQ(looks(themeItem(1)), "selectedowned");
    EXPECT_EQ(looks(themeItem(2)), "locked 40000");
    EXPECT_EQ(looks(themeItem(3)), "locked 150000");
    // Under the list, the item in use on the open page, large.
    EXPECT_EQ(shop->inUseName->text, "In use: Classic");
    EXPECT_EQ(shop->inUsePicture->picture, bombItem(1)->thumbnailSprite);

    // The theme tab button opens the other page, and the choice is kept for the next visit.
    const int commits = storeCommitsIn(data.path());
    tap("ThemeButton");
    EXPECT_EQ(storeCommitsIn(data.path()) - commits, 1);
    EXPECT_EQ(shop->TitleText->text, "Select Theme");
    EXPECT_TRUE(shown(shop->ThemeTab));
    EXPECT_FALSE(shown(shop->BombTab));
    EXPECT_EQ(shop->inUseName->text, "In use: Meadow");
    EXPECT_TRUE(shop->ThemeButton->enabled());
    EXPECT_FALSE(shop->BombButton->enabled());
    EXPECT_EQ(store().getInt("ShopCurrentTab", -1), 0);
    ASSERT_NO_FATAL_FAILURE(openShop());
    EXPECT_EQ(shop->TitleText->text, "Select Theme");
    EXPECT_TRUE(shown(shop->ThemeTab));
    tap("BombButton");
    EXPECT_EQ(store().getInt("ShopCurrentTab", -1), 1);
    EXPECT_TRUE(shown(shop->BombTab));
}

// Buying needs strictly more coins than the price; a balance equal to it is not enough.
TEST_F(ShopTest, BuyingNeedsMoreCoinsThanThePrice) {
    struct Case {
        const char* name;
        int32_t balanceAbovePrice;
        bool theme;
    };
    for (const Case& c :
         {Case{"skin, balance = price", 0, false}, Case{"skin, balance = price + 1", 1, false},
          Case{"theme, balance = price", 0, true}, Case{"theme, balance = price + 1", 1, true}}) {
        SCOPED_TRACE(c.name);
        store().eraseAll();
        const int32_t price = c.theme ? 40000 : 15000;
        store().setInt("PlayerCoins", price + c.balanceAbovePrice);
        store().flush();
        ASSERT_NO_FATAL_FAILURE(openShop());
        if (c.theme) tap("ThemeButton");
        GameObject* item = c.theme ? &themeItem(2)->gameObject() : &bombItem(2)->gameObject();
        log->clear();

        // Declining either popup changes nothing.
        tap(item);
        const bool enough = c.balanceAbovePrice > 0;
        EXPECT_EQ(shown(shop->popupConfirmBuy), enough);
        EXPECT_EQ(shown(shop->popupNotEnoughCoin), !enough);
        EXPECT_FALSE(shown(shop->popupNotEnoughCoinVideoAds));  // no video is ready
        if (enough) {  // the confirmation names the item, its price and what is left after
            EXPECT_EQ(shop->confirmBuyTitle->text, c.theme ? "Buy Canyon?" : "Buy Golden?");
            EXPECT_EQ(shop->confirmBuyPicture->picture,
                      c.theme ? themeItem(2)->thumbnailSprite : bombItem(2)->thumbnailSprite);
            EXPECT_EQ(shop->confirmBuyPrice->text, std::to_string(price));
            EXPECT_EQ(shop->confirmBuyBalance->text, "Balance after: 1");
        }
        tap(enough ? "PopupConfirmBuy/Panel/NoButton" : "PopupNotEnoughCoin/Panel/OkButton");
        EXPECT_FALSE(anyPopup());
        EXPECT_EQ(DataManager::PlayerCoins(), price + c.balanceAbovePrice);
        EXPECT_EQ(store().getString(c.theme ? "UnlockedThemes" : "UnlockedBombs", "absent"),
                  "absent");
        if (!enough) continue;

        tap(item);
        tap("PopupConfirmBuy/Panel/YesButton");
        EXPECT_FALSE(anyPopup());
        EXPECT_EQ(DataManager::PlayerCoins(), 1);
        EXPECT_EQ(shop->PlayerCoinText->text, "1");
        const std::string bought = c.theme ? "buyingType=0 buyingItemNo=2 buyingCoins=40000"
                                           : "buyingType=1 buyingItemNo=2 buyingCoins=15000";
        EXPECT_TRUE(log->contains("OnConfirmBuy " + bought));
        if (c.theme) {
            EXPECT_EQ(store().getString("UnlockedThemes", ""), "1 2");
            EXPECT_EQ(DataManager::SelectedTheme(), 2);
            EXPECT_EQ(looks(themeItem(2)), "selectedowned");
            EXPECT_EQ(looks(themeItem(1)), "owned");
            EXPECT_TRUE(log->contains("LogSimpleEvent ns_game_unlock_level key=themeId, val=2"));
        } else {
            EXPECT_EQ(store().getString("UnlockedBombs", ""), "1 2");
            EXPECT_EQ(DataManager::SelectedBomb(), 2);
            EXPECT_EQ(looks(bombItem(2)), "selectedowned");
            EXPECT_EQ(looks(bombItem(1)), "owned");
            EXPECT_TRUE(log->contains("LogSimpleEvent ns_game_unlock_item key=bombSkinId, val=2"));
        }
        // The bought item is owned now: pressing it again only selects it.
        tap(item);
        EXPECT_FALSE(anyPopup());
        EXPECT_EQ(DataManager::PlayerCoins(), 1);
    }
}

TEST_F(ShopTest, PressingAnOwnedItemSelectsItAndMovesTheHighlight) {
    store().setString("UnlockedBombs", "1 3");
    store().setString("UnlockedThemes", "1 3");
    store().setInt("PlayerCoins", 7);
    store().flush();
    ASSERT_NO_FATAL_FAILURE(openShop());
    EXPECT_EQ(looks(bombItem(3)), "owned");
    log->clear();
    int commits = storeCommitsIn(data.path());
    tap(&bombItem(3)->gameObject());
    EXPECT_EQ(storeCommitsIn(data.path()) - commits, 1);
    EXPECT_EQ(DataManager::SelectedBomb(), 3);
    EXPECT_EQ(looks(bombItem(3)), "selectedowned");
    EXPECT_EQ(looks(bombItem(1)), "owned");
    EXPECT_EQ(looks(bombItem(2)), "locked 15000");
    EXPECT_FALSE(anyPopup());
    EXPECT_EQ(DataManager::PlayerCoins(), 7);
    EXPECT_EQ(store().getString("UnlockedBombs", ""), "1 3");
    EXPECT_FALSE(log->contains("OnConfirmBuy buyingType=1 buyingItemNo=3 buyingCoins=120000"));

    // Themes alike.
    tap("ThemeButton");
    EXPECT_EQ(looks(themeItem(3)), "owned");
    commits = storeCommitsIn(data.path());
    tap(&themeItem(3)->gameObject());
    EXPECT_EQ(storeCommitsIn(data.path()) - commits, 1);
    EXPECT_EQ(DataManager::SelectedTheme(), 3);
    EXPECT_EQ(looks(themeItem(3)), "selectedowned");
    EXPECT_EQ(looks(themeItem(1)), "owned");
    EXPECT_EQ(looks(themeItem(2)), "locked 40000");
    EXPECT_FALSE(anyPopup());
    EXPECT_EQ(DataManager::PlayerCoins(), 7);
    EXPECT_FALSE(log->contains("OnConfirmBuy buyingType=0 buyingItemNo=3 buyingCoins=150000"));
}

TEST_F(ShopTest, AStoredTabOtherThanZeroOrOneLeavesThePagesAsTheSceneShowsThem) {
    store().setInt("ShopCurrentTab", 5);
    store().flush();
    ASSERT_NO_FATAL_FAILURE(openShop());
    // The scene file shows the bomb page, both outlines and the title "Shop".
    EXPECT_EQ(shop->TitleText->text, "Shop");
    EXPECT_TRUE(shown(shop->BombTab));
    EXPECT_FALSE(shown(shop->ThemeTab));
    EXPECT_TRUE(shop->BombButton->enabled());
    EXPECT_TRUE(shop->ThemeButton->enabled());
    // Highlights and the balance are shown all the same.
    EXPECT_EQ(looks(bombItem(1)), "selectedowned");
    EXPECT_EQ(store().getInt("ShopCurrentTab", -1), 5);
}

// The list height leaves room for every row of two and one row to spare, so every item can be
// scrolled to: 400 for up to 3 items, 800 for 4 to 7, 1200 for 8 to 11.
TEST_F(ShopTest, ListHeightsFollowTheNumberOfItems) {
    ASSERT_NO_FATAL_FAILURE(openShop());
    DataManager& catalogue = *DataManager::instance;
    const std::vector<engine::Ref<BombSkin>> skins = catalogue.BombSkinList;
    const std::vector<engine::Ref<Theme>> themes = catalogue.ThemeList;
    const struct {
        size_t skins, themes;
        float skinHeight, themeHeight;
    } cases[] = {{0, 1, 400, 400}, {3, 2, 400, 400}, {4, 3, 800, 400},
                 {5, 2, 800, 400}, {7, 4, 800, 800}, {8, 11, 1200, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.skins) + " skins, " + std::to_string(c.themes) + " themes");
        catalogue.BombSkinList.clear();
        catalogue.ThemeList.clear();
        for (size_t i = 0; i < c.skins; ++i)
            catalogue.BombSkinList.push_back(skins[i % skins.size()]);
        for (size_t i = 0; i < c.themes; ++i)
            catalogue.ThemeList.push_back(themes[i % themes.size()]);
        shop->SetupGUI();
        shop->UpdateGUI();
        frame();
        EXPECT_FLOAT_EQ(shop->BombItemHolder->size().y, c.skinHeight);
        EXPECT_FLOAT_EQ(shop->ThemeItemHolder->size().y, c.themeHeight);
        EXPECT_FLOAT_EQ(shop->BombItemHolder->size().x, 1040);  // the width stays
        EXPECT_EQ(size_t(shop->BombItemHolder->transform().childCount()), c.skins);

        // Every item of the open page lies within the list's content, so scrolling reaches it.
        const engine::Rect2 content = *ui->screenRect(shop->BombItemHolder->gameObject());
        for (engine::Transform* child : shop->BombItemHolder->transform().children()) {
            const engine::Rect2 item = *ui->screenRect(child->gameObject());
            EXPECT_GE(item.min.y, content.min.y - 0.5f);
            EXPECT_LE(item.max.y, content.max.y + 0.5f);
        }
    }
}

// The start menu's shop button opens the shop; buying a theme and closing the shop makes the
// level scene build that theme's current level (level 1 on a first visit).
TEST_F(ShopTest, BuyingAThemeThenClosingBuildsItsLevel) {
    const struct { int32_t theme, price; } cases[] = {{2, 40000}, {3, 150000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("theme " + std::to_string(c.theme));
        store().eraseAll();
        store().setInt("PlayerCoins", c.price + 1);
        store().flush();
        ASSERT_NO_FATAL_FAILURE(open("MyLevel"));
        ASSERT_TRUE(GameManager::instance);
        EXPECT_EQ(GameManager::instance->GetCurrentLevel()->ThemeId, 1);
        tap("StartWaitMenu/ShopButton");
        ASSERT_EQ(engine().scenes().activeSceneName(), "MyStore");
        ASSERT_TRUE(ShopManager::instance);
        shop = ShopManager::instance.get();
        EXPECT_FALSE(GameManager::instance);

        tap("ThemeButton");
        ASSERT_NE(themeItem(c.theme), nullptr);
        tap(&themeItem(c.theme)->gameObject());
        tap("PopupConfirmBuy/Panel/YesButton");
        EXPECT_EQ(DataManager::SelectedTheme(), c.theme);
        EXPECT_EQ(store().getString("UnlockedThemes", ""), "1 " + std::to_string(c.theme));
        log->clear();
        tap("Header/CloseButton");
        ASSERT_EQ(engine().scenes().activeSceneName(), "MyLevel");
        frame();
        ASSERT_TRUE(GameManager::instance);
        const Level* level = GameManager::instance->GetCurrentLevel();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->ThemeId, c.theme);
        EXPECT_EQ(level->LevelId, 1);
        EXPECT_TRUE(log->contains("level in theme found, l=t" + std::to_string(c.theme) + "_l1"));
        EXPECT_EQ(DataManager::PlayerCoins(), 1);
    }
}

// Short of coins with a rewarded video loaded (the shipped house ad), the shop offers the video;
// watching it to the end unlocks and selects the item for nothing, in one commit. Closing early
// and giving up the reward buys nothing.
TEST_F(ShopTest, AWatchedVideoUnlocksTheItemTheCoinsCannotBuy) {
    store().setInt("PlayerCoins", 7);
    store().flush();
    ASSERT_TRUE(startFromTheSplashAndLoadAVideo());
    frame();
    tap("StartWaitMenu/ShopButton");
    ASSERT_EQ(engine().scenes().activeSceneName(), "MyStore");
    ASSERT_TRUE(ShopManager::instance);
    shop = ShopManager::instance.get();
    frame();

    tap(&bombItem(2)->gameObject());
    ASSERT_TRUE(shown(shop->popupNotEnoughCoinVideoAds));
    EXPECT_FALSE(shown(shop->popupNotEnoughCoin));
    EXPECT_EQ(shop->buyingType, ShopManager::BUYING_TYPE_BOMB);
    EXPECT_EQ(shop->buyingItemNo, 2);
    EXPECT_EQ(shop->buyingCoins, 15000);
    tap("PopupNotEnoughCoinVideoAds/Panel/WatchButton");
    EXPECT_FALSE(shown(shop->popupNotEnoughCoinVideoAds));
    ASSERT_NE(fullScreenAd(), nullptr);
    EXPECT_TRUE(log->contains("LogSimpleEvent ns_ad_show_rewarded key=location, val=shop"));

    // Given up half way: asked first, then closed without the reward.
    ASSERT_TRUE(frameUntil([&] { return fullScreenAd()->player()->time() > 1.0; }));
    tap(adButton("CloseButton"));
    ASSERT_TRUE(fullScreenAd()->confirmShown());
    tap(adButton("ConfirmCloseButton"));
    ASSERT_TRUE(frameUntil([&] { return fullScreenAd() == nullptr; }, 10));
    EXPECT_EQ(looks(bombItem(2)), "locked 15000");
    EXPECT_EQ(DataManager::SelectedBomb(), 1);

    // The next video loads by itself; this time it is watched to the end.
    ASSERT_TRUE(frameUntil([] { return AdsManager::Instance()->IsRewardedAdReady(); }));
    tap(&bombItem(2)->gameObject());
    tap("PopupNotEnoughCoinVideoAds/Panel/WatchButton");
    const int commits = storeCommitsIn(data.path());
    ASSERT_NO_FATAL_FAILURE(watchTheAdAndClose());
    EXPECT_EQ(storeCommitsIn(data.path()) - commits, 1);  // unlock, pay 0 and select together
    EXPECT_EQ(looks(bombItem(2)), "selectedowned");
    EXPECT_EQ(looks(bombItem(1)), "owned");
    EXPECT_EQ(DataManager::SelectedBomb(), 2);
    EXPECT_EQ(store().getString("UnlockedBombs", ""), "1 2");
    EXPECT_EQ(DataManager::PlayerCoins(), 7);
    EXPECT_EQ(shop->PlayerCoinText->text, "7");
    EXPECT_TRUE(log->contains("LogSimpleEvent ns_ad_earn_rewarded key=location, val=shop"));
}

}  // namespace
