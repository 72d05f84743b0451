/*
 * Builds the in-app defaults of the remote configuration, which StatManager hands to the service
 * before it fetches. The ad unit ids and cross-promotion values come from the publisher settings
 * through accessors that each keep a static copy, so the settings file is not read until one of
 * them is needed. AddDefaults gathers these and the fixed values into one map, keyed by
 * configuration key.
 */
#include "services/stat_manager_constants.h"

#include "services/ads_manager_param.h"
#include "services/publisher_settings.h"

// Copies taken once, when first read.
const std::string& StatManagerConstants::RCVAL_NS_AD_BANNER_ID() {
    // Being local to the function, the copy does not depend on the order in which statics of
    // different source files are initialised. The returned reference stays valid until the program
    // shuts down.
    static const std::string value = AdsManagerParam::banner();
    return value;
}
const std::string& StatManagerConstants::RCVAL_NS_AD_INTERSTITIAL_ID() {
    static const std::string value = AdsManagerParam::interstitial();
    return value;
}
const std::string& StatManagerConstants::RCVAL_NS_AD_REWARDED_ID() {
    static const std::string value = AdsManagerParam::rewarded();
    return value;
}
const std::string& StatManagerConstants::RCVAL_NS_GAME_CROSS_PROMOTION_URL() {
    static const std::string value = publisherSettings().crossPromotionUrl;
    return value;
}
const std::string& StatManagerConstants::RCVAL_NS_GAME_CROSS_PROMOTION_JSON_MULTI() {
    // This is JSON text, not a parsed list: an object with an "Items" array, the shape
    // JsonHelper::FromJson expects, or empty text when the settings held no such object.
    static const std::string value = publisherSettings().crossPromotionList;
    return value;
}

// Adds to the caller's map: an entry already under one of these keys is replaced, and entries
// under other keys stay.
void StatManagerConstants::AddDefaults(std::map<std::string, engine::ConfigDefault>& defaults) {
    const auto add = [&](const char* key, engine::ConfigDefault value) {
        defaults[key] = std::move(value);
    };
    add(RCKEY_NS_AD_INTERSTITIAL_FIRST_SHOW_SEC, RCVAL_NS_AD_INTERSTITIAL_FIRST_SHOW_SEC);
    add(RCKEY_NS_AD_INTERSTITIAL_NEXT_SHOW_SEC, RCVAL_NS_AD_INTERSTITIAL_NEXT_SHOW_SEC);
    add(RCKEY_NS_AD_INTERSTITIAL_PHASE_ENABLED, RCVAL_NS_AD_INTERSTITIAL_PHASE_ENABLED);
    add(RCKEY_NS_AD_INTERSTITIAL_LEVEL_ENABLED, RCVAL_NS_AD_INTERSTITIAL_LEVEL_ENABLED);
    add(RCKEY_NS_AD_BANNER_ENABLED, RCVAL_NS_AD_BANNER_ENABLED);
    // The explicit std::string makes the default text by type, whatever form the constant has;
    // numbers and flags are passed as they are.
    add(RCKEY_NS_AD_BANNER_SIZE, std::string(RCVAL_NS_AD_BANNER_SIZE));
    add(RCKEY_NS_AD_BANNER_POSITION, std::string(RCVAL_NS_AD_BANNER_POSITION));
    add(RCKEY_NS_AD_ADMANAGER_IMPL, std::string(RCVAL_NS_AD_ADMANAGER_IMPL));
    add(RCKEY_NS_GAME_ENABLE_TENJIN, RCVAL_NS_GAME_ENABLE_TENJIN);
    // The accessors load the settings file here if nothing has read it yet. After a failed load
    // the ids are still registered, as empty texts.
    add(RCKEY_NS_AD_BANNER_ID, RCVAL_NS_AD_BANNER_ID());
    add(RCKEY_NS_AD_INTERSTITIAL_ID, RCVAL_NS_AD_INTERSTITIAL_ID());
    add(RCKEY_NS_AD_REWARDED_ID, RCVAL_NS_AD_REWARDED_ID());
    add(RCKEY_NS_AD_CLICK_PROTECT_COUNT, RCVAL_NS_AD_CLICK_PROTECT_COUNT);
    add(RCKEY_NS_RATE_TITLE, std::string(RCVAL_NS_RATE_TITLE));
    add(RCKEY_NS_RATE_TEXT, std::string(RCVAL_NS_RATE_TEXT));
    add(RCKEY_NS_RATE_APP_STARTED_NUM, RCVAL_NS_RATE_APP_STARTED_NUM);
    add(RCKEY_NS_RATE_APP_MIN_SCORE, RCVAL_NS_RATE_APP_MIN_SCORE);
    add(RCKEY_NS_RATE_NEXT_SHOW_SEC, RCVAL_NS_RATE_NEXT_SHOW_SEC);
    add(RCKEY_NS_MORE_SHOW_LIST_ENABLED, RCVAL_NS_MORE_SHOW_LIST_ENABLED);
    add(RCKEY_NS_MORE_TIMER_SEC, RCVAL_NS_MORE_TIMER_SEC);
    add(RCKEY_NS_NOTI_ENABLED, RCVAL_NS_NOTI_ENABLED);
    add(RCKEY_NS_NOTI_INTERVAL_HOUR, RCVAL_NS_NOTI_INTERVAL_HOUR);
    add(RCKEY_NS_NOTI_TITLE, std::string(RCVAL_NS_NOTI_TITLE));
    add(RCKEY_NS_GAME_FLOW, std::string(RCVAL_NS_GAME_FLOW));
    add(RCKEY_NS_USER_PROPERTIES_ABTEST, std::string(RCVAL_NS_USER_PROPERTIES_ABTEST));
    add(RCKEY_NS_USER_PROPERTIES_CUSTOM, std::string(RCVAL_NS_USER_PROPERTIES_CUSTOM));
    add(RCKEY_NS_GAME_UNLOCK_LEVEL, std::string(RCVAL_NS_GAME_UNLOCK_LEVEL));
    add(RCKEY_NS_GAME_VIDEO_UNLOCK_LEVEL_CHANCE, RCVAL_NS_GAME_VIDEO_UNLOCK_LEVEL_CHANCE);
    add(RCKEY_NS_GAME_MULTIGAME_SCENE, RCVAL_NS_GAME_MULTIGAME_SCENE);
    add(RCKEY_NS_GAME_FAST_UNLOCK_GAME_CHANCE, RCVAL_NS_GAME_FAST_UNLOCK_GAME_CHANCE);
    add(RCKEY_NS_GAME_UNLOCK_MINIGAME, std::string(RCVAL_NS_GAME_UNLOCK_MINIGAME));
    add(RCKEY_NS_GAME_CROSS_PROMOTION_URL, RCVAL_NS_GAME_CROSS_PROMOTION_URL());
    add(RCKEY_NS_GAME_CROSS_PROMOTION_JSON_MULTI, RCVAL_NS_GAME_CROSS_PROMOTION_JSON_MULTI());
}
