/*
 * Checks how the service managers are found, created, replaced and deduplicated, what they log,
 * and how lists of records pass through JSON. A lookup prefers the instance it has cached, then an
 * active one in the world, and otherwise makes a new object named after the type. Destruction
 * completes only in a later step, so the tests step the world before they ask what is left. The
 * log is shared by the calls within a test, and several checks depend on its exact lines.
 */
#include "game_test_fixture.h"
#include "services/ads_manager.h"
#include "services/in_app_review_manager.h"
#include "services/json_helper.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"
#include "services/tavrin_sdk.h"

namespace {

using Lines = std::vector<std::string>;

class Services : public GameTest {};

TEST_F(Services, LookupCreatesAManagerNamedAfterItsTypeOnceAndCachesIt) {
    AdsManager* ads = AdsManager::Instance();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(ads->gameObject().name(), "AdsManager");
    EXPECT_EQ(world().findObject("AdsManager"), &ads->gameObject());
    // The same pointer together with a count of one shows that the second lookup neither created
    // nor switched to another manager.
    EXPECT_EQ(AdsManager::Instance(), ads);
    EXPECT_EQ(world().findAll<AdsManager>().size(), 1u);
    // Each manager type has a cache of its own.
    EXPECT_EQ(StatManager::Instance()->gameObject().name(), "StatManager");
    EXPECT_EQ(InAppReviewManager::Instance()->gameObject().name(), "InAppReviewManager");
}

TEST_F(Services, LookupFindsAnActiveManagerInTheSceneBeforeCreatingOne) {
    // The hidden manager is made first, so a lookup that took inactive objects too could return it
    // instead of the placed one.
    engine::GameObject* hidden = world().createObject("HiddenServices");
    hidden->addComponent<StatManager>();
    hidden->setActive(false);
    auto* placed = world().createObject("Services")->addComponent<StatManager>();
    EXPECT_EQ(StatManager::Instance(), placed);

    // Only hidden ones left: a new one is made.
    placed->gameObject().setActive(false);
    // The lookup above cached this manager, so the next one must both drop it and still pass over
    // the hidden one.
    world().destroy(placed->gameObject());
    step();
    StatManager* created = StatManager::Instance();
    EXPECT_EQ(created->gameObject().name(), "StatManager");
    EXPECT_TRUE(created->gameObject().activeInHierarchy());
}

TEST_F(Services, DestroyedManagerIsReplacedByALiveOne) {
    AdsManager* first = AdsManager::Instance();
    // The Ref turns false once its target is gone, so it can be tested after the step, when the
    // raw pointer must no longer be used.
    engine::Ref<AdsManager> firstRef = first;
    world().destroy(first->gameObject());
    step();
    ASSERT_FALSE(firstRef);
    AdsManager* second = AdsManager::Instance();
    // The new manager is not compared with first, because its memory may have been reused for it
    // and equal addresses would prove nothing.
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->gameObject().activeInHierarchy());
    EXPECT_EQ(AdsManager::Instance(), second);

    // Scene objects go with a scene change, a manager the lookup made among them; the next
    // lookup starts afresh.
    const engine::Ref<AdsManager> secondRef = second;
    world().destroySceneObjects();
    step();
    EXPECT_FALSE(secondRef);
    AdsManager* third = AdsManager::Instance();
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(world().findAll<AdsManager>().size(), 1u);
}

TEST_F(Services, CheckInstanceRemovesOnlyTheExtraComponent) {
    // This lookup comes before the second component exists, which makes kept the cached instance
    // and the later one the extra.
    AdsManager* kept = AdsManager::Instance();
    engine::GameObject* holder = world().createObject("Holder");
    auto* extra = holder->addComponent<AdsManager>();
    engine::Ref<AdsManager> extraRef = extra;
    EXPECT_TRUE(kept->CheckInstance());
    // The call marks the extra component for removal, which takes effect in the step below; its
    // object Holder stays, as it may carry other things.
    EXPECT_FALSE(extra->CheckInstance());
    step();
    EXPECT_FALSE(extraRef);
    EXPECT_NE(world().findObject("Holder"), nullptr);
    EXPECT_EQ(AdsManager::Instance(), kept);
}

// Adds a root whose managers are its children, so they survive a scene change with it or are
// destroyed with it.
class ServiceRoot : public Services {
  protected:
    // A root with the managers under it, as the first scene holds it.
    TavrinSDK* makeRoot() {
        engine::GameObject* root = world().createObject("TavrinSDK");
        auto* sdk = root->addComponent<TavrinSDK>();
        sdk->statManager =
            world().createObject("StatManager", &root->transform())->addComponent<StatManager>();
        sdk->adsManager =
            world().createObject("AdsManager", &root->transform())->addComponent<AdsManager>();
        return sdk;
    }
};

TEST_F(ServiceRoot, FirstRootSurvivesAndStartsAnalyticsOnce) {
    TavrinSDK* sdk = makeRoot();
    EXPECT_EQ(TavrinSDK::Instance(), sdk);
    EXPECT_EQ(countLines("Enabling data collection."), 0);  // not before its first frame
    step();  // started: the dependency check answers in the next frame
    // Two steps are needed: the first starts the root, the second delivers the answer that writes
    // the line.
    step();
    EXPECT_EQ(countLines("Enabling data collection."), 1);

    // An ordinary object serves as the control: its disappearance proves that the scene objects
    // were really cleared while the root stayed.
    world().createObject("LevelObject");
    world().destroySceneObjects();
    step();
    EXPECT_EQ(world().findObject("LevelObject"), nullptr);
    EXPECT_EQ(TavrinSDK::Instance(), sdk);
    EXPECT_EQ(StatManager::Instance(), sdk->statManager.get());
    EXPECT_EQ(countLines("Enabling data collection."), 1);
}

TEST_F(ServiceRoot, SecondRootRemovesItselfAtTheEndOfTheFrame) {
    TavrinSDK* first = makeRoot();
    step();
    TavrinSDK* second = makeRoot();
    engine::Ref<engine::GameObject> secondObject = &second->gameObject();
    // The second root is already marked when makeRoot returns, before any step, yet its children
    // could still be added and they go with it.
    EXPECT_TRUE(secondObject->isDestroying());
    EXPECT_EQ(TavrinSDK::Instance(), first);
    step();
    EXPECT_FALSE(secondObject);
    EXPECT_EQ(TavrinSDK::Instance(), first);
    // The extra step leaves time for an answer to a start by the second root, which would raise
    // the count to 2.
    step();
    EXPECT_EQ(countLines("Enabling data collection."), 1);
    EXPECT_EQ(world().findAll<StatManager>().size(), 1u);
}

TEST_F(ServiceRoot, RootWithoutItsAnalyticsManagerSaysSo) {
    world().createObject("TavrinSDK")->addComponent<TavrinSDK>();
    step();
    EXPECT_EQ(errorLines(), Lines{"TavrinSDK: statManager is not set, analytics not started"});
}

TEST_F(Services, ServiceCallsWriteTheirLinesInOrder) {
    // Five calls are made but two lines are expected: the select, finish and MyStart calls write
    // nothing to the log.
    StatManager::Instance()->LogSelectLevel("1", 2);
    StatManager::Instance()->LogFinishLevel("1", 6, false);
    StatManager::Instance()->LogNormalEvent(StatManagerConstants::EVENT_NS_GAME_UNLOCK_ITEM,
                                            "bombSkinId", "2");
    StatManager::Instance()->LogSimpleEvent(StatManagerConstants::EVENT_NS_CONFIG_FAILED);
    StatManager::Instance()->MyStart();
    EXPECT_EQ(log->lines(), (Lines{
                                "LogSimpleEvent ns_game_unlock_item key=bombSkinId, val=2",
                                "LogSimpleEvent ns_config_failed",
                            }));
}

// A record as the cross-promotion list carries them.
struct PromoRecord {
    // The defaults matter when reading: a record with only a weight of 5 comes back with an empty
    // name, one with only a name gets weight 0.
    std::string name;
    int32_t weight = 0;
    bool operator==(const PromoRecord&) const = default;
};
// Must stand in the same namespace as PromoRecord, since the JSON library finds the conversion
// functions through the type's namespace.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PromoRecord, name, weight)

TEST_F(Services, JsonHelperWritesAndReadsAnItemsObject) {
    const std::vector<PromoRecord> records{{"Roller", 10}, {"Fuse", 3}};
    const std::string text = JsonHelper::ToJson(records);
    EXPECT_EQ(text, R"({"Items":[{"name":"Roller","weight":10},{"name":"Fuse","weight":3}]})");
    EXPECT_EQ(JsonHelper::FromJson<PromoRecord>(text), records);

    const std::string pretty = JsonHelper::ToJson(records, true);
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    EXPECT_EQ(JsonHelper::FromJson<PromoRecord>(pretty), records);

    EXPECT_EQ(JsonHelper::ToJson(std::vector<PromoRecord>{}), R"({"Items":[]})");
    // Unknown members are ignored, missing ones keep their defaults.
    EXPECT_EQ(JsonHelper::FromJson<PromoRecord>(
                  R"({"Items":[{"name":"Fuse","videoName":"fuse.mp4"},{"weight":5}]})"),
              (std::vector<PromoRecord>{{"Fuse", 0}, {"", 5}}));
    EXPECT_TRUE(JsonHelper::FromJson<PromoRecord>(R"({"Items":[]})").empty());
    EXPECT_TRUE(errorLines().empty());
}

// Each case must give an empty result and exactly one error naming the reason. The key is matched
// by case, so "items" is refused, and a bare top-level array is not accepted in place of the
// object.
TEST_F(Services, JsonHelperGivesAnEmptyArrayForTextItCannotUse) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "not valid JSON"},
        {R"({"Items":[)", "not valid JSON"},
        {R"([{"name":"Fuse"}])", "no \"Items\" array"},
        {R"({"items":[]})", "no \"Items\" array"},
        {R"({"Items":{"name":"Fuse"}})", "no \"Items\" array"},
        {R"({"Items":[{"weight":"ten"}]})", "does not fit"},
        {R"({"Items":[7]})", "does not fit"},
    };
    for (auto [text, reason] : cases) {
        // Clearing per case keeps earlier errors out of the count of one below.
        log->clear();
        EXPECT_TRUE(JsonHelper::FromJson<PromoRecord>(text).empty()) << text;
        const auto errors = errorLines();
        ASSERT_EQ(errors.size(), 1u) << text;
        EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
    }
}

}  // namespace
