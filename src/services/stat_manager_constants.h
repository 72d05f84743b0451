/*
 * Supplies the strings and fallback values by which the game and the remote service name the same
 * setting or event. Everything is static, so no instance is needed and no state is held.
 * AddDefaults puts key and default pairs into a map the caller owns; readers then ask for a value
 * by key, as TavrinCrossPromotion does through StatManager::GetValueStr. Event names take no part
 * in that and have no defaults. A key and its default are tied together only by their matching
 * RCKEY_ and RCVAL_ names, so changing one calls for a look at the other.
 */
#pragma once

#include "engine/services/remote_config.h"

#include <cstdint>
#include <map>
#include <string>

// The vocabulary shared with the server side: remote configuration keys (RCKEY_) with their
// in-app defaults (RCVAL_), and analytics event names. The ad-unit ids and the cross-promotion
// address and list are the publisher's settings (content/settings/publisher.json), read once on
// first use.
struct StatManagerConstants {
    // The quoted text is what gets looked up, not the constant's name: renaming the constant
    // changes nothing outside the program, while editing the text makes it a different key. These
    // are plain character pointers, so compare them by content; == would compare addresses.
    static constexpr const char* RCKEY_NS_AD_INTERSTITIAL_FIRST_SHOW_SEC =
        "ns_ad_interstitial_first_show_sec";
    static constexpr std::int32_t RCVAL_NS_AD_INTERSTITIAL_FIRST_SHOW_SEC = 0;
    static constexpr const char* RCKEY_NS_AD_INTERSTITIAL_NEXT_SHOW_SEC =
        "ns_ad_interstitial_next_show_sec";
    // The unit lives only in the name's suffix. The value is a bare 32-bit integer, so the
    // compiler does not notice seconds passed where hours or milliseconds are expected.
    static constexpr std::int32_t RCVAL_NS_AD_INTERSTITIAL_NEXT_SHOW_SEC = 15;
    static constexpr const char* RCKEY_NS_AD_INTERSTITIAL_PHASE_ENABLED =
        "ns_ad_interstitial_phase_enabled";
    // Switches are kept as the integers 0 and 1 rather than bool, so they share one type with the
    // counts and times and have to be read as integers too.
    static constexpr std::int32_t RCVAL_NS_AD_INTERSTITIAL_PHASE_ENABLED = 1;
    static constexpr const char* RCKEY_NS_AD_INTERSTITIAL_LEVEL_ENABLED =
        "ns_ad_interstitial_level_enabled";
    static constexpr std::int32_t RCVAL_NS_AD_INTERSTITIAL_LEVEL_ENABLED = 1;
    static constexpr const char* RCKEY_NS_AD_BANNER_ENABLED = "ns_ad_banner_enabled";
    static constexpr std::int32_t RCVAL_NS_AD_BANNER_ENABLED = 1;
    static constexpr const char* RCKEY_NS_AD_BANNER_SIZE = "ns_ad_banner_size";
    static constexpr const char* RCVAL_NS_AD_BANNER_SIZE = "smart_banner";
    static constexpr const char* RCKEY_NS_AD_BANNER_POSITION = "ns_ad_banner_position";
    static constexpr const char* RCVAL_NS_AD_BANNER_POSITION = "bottom";
    static constexpr const char* RCKEY_NS_AD_ADMANAGER_IMPL = "ns_ad_admanager_impl";
    static constexpr const char* RCVAL_NS_AD_ADMANAGER_IMPL = "google_basic";
    static constexpr const char* RCKEY_NS_GAME_ENABLE_TENJIN = "ns_game_enable_tenjin";
    static constexpr std::int32_t RCVAL_NS_GAME_ENABLE_TENJIN = 0;
    static constexpr const char* RCKEY_NS_AD_BANNER_ID = "ns_ad_banner_id";
    // A function instead of a constant because the value comes from the publisher's settings at
    // run time; it therefore cannot be used in a constant expression. The returned reference is
    // const, so a caller that wants to alter the text must take a copy.
    static const std::string& RCVAL_NS_AD_BANNER_ID();
    static constexpr const char* RCKEY_NS_AD_INTERSTITIAL_ID = "ns_ad_interstitial_id";
    static const std::string& RCVAL_NS_AD_INTERSTITIAL_ID();
    static constexpr const char* RCKEY_NS_AD_REWARDED_ID = "ns_ad_rewarded_id";
    static const std::string& RCVAL_NS_AD_REWARDED_ID();
    // The constant says PROTECT but the key says "protection", just as the _NUM keys end in
    // "_number" and the USER_PROPERTIES keys use "userprop". Do not derive the key text from the
    // constant's name.
    static constexpr const char* RCKEY_NS_AD_CLICK_PROTECT_COUNT = "ns_ad_click_protection_count";
    static constexpr std::int32_t RCVAL_NS_AD_CLICK_PROTECT_COUNT = 5;
    static constexpr const char* RCKEY_NS_RATE_TITLE = "ns_rate_title";
    static constexpr const char* RCVAL_NS_RATE_TITLE = "Rate Us";
    static constexpr const char* RCKEY_NS_RATE_TEXT = "ns_rate_text";
    static constexpr const char* RCVAL_NS_RATE_TEXT = "Please give us 5 star rating!";
    static constexpr const char* RCKEY_NS_RATE_APP_STARTED_NUM = "ns_rate_app_started_number";
    static constexpr std::int32_t RCVAL_NS_RATE_APP_STARTED_NUM = 5;
    static constexpr const char* RCKEY_NS_RATE_APP_MIN_SCORE = "ns_rate_app_min_score";
    static constexpr std::int32_t RCVAL_NS_RATE_APP_MIN_SCORE = 4;
    static constexpr const char* RCKEY_NS_RATE_NEXT_SHOW_SEC = "ns_rate_next_show_sec";
    static constexpr std::int32_t RCVAL_NS_RATE_NEXT_SHOW_SEC = 0;
    static constexpr const char* RCKEY_NS_MORE_SHOW_LIST_ENABLED = "ns_more_show_list_enabled";
    static constexpr std::int32_t RCVAL_NS_MORE_SHOW_LIST_ENABLED = 1;
    static constexpr const char* RCKEY_NS_MORE_TIMER_SEC = "ns_more_timer_sec";
    static constexpr std::int32_t RCVAL_NS_MORE_TIMER_SEC = 5;
    // AddDefaults leaves this key out, so the 3 below is not supplied by that registration; code
    // that needs it has to name the constant.
    static constexpr const char* RCKEY_NS_MORE_POPUP_STARTED_NUM = "ns_more_popup_started_number";
    static constexpr std::int32_t RCVAL_NS_MORE_POPUP_STARTED_NUM = 3;
    static constexpr const char* RCKEY_NS_NOTI_ENABLED = "ns_noti_enabled";
    static constexpr std::int32_t RCVAL_NS_NOTI_ENABLED = 0;
    static constexpr const char* RCKEY_NS_NOTI_INTERVAL_HOUR = "ns_noti_interval_hour";
    // Hours, unlike the _SEC values: 23 here equals 82,800 seconds.
    static constexpr std::int32_t RCVAL_NS_NOTI_INTERVAL_HOUR = 23;
    static constexpr const char* RCKEY_NS_NOTI_TITLE = "ns_noti_title";
    static constexpr const char* RCVAL_NS_NOTI_TITLE = "Let's play Smile Clinic";
    static constexpr const char* RCKEY_NS_NOTI_MESSAGE = "ns_noti_message";
    static constexpr const char* RCVAL_NS_NOTI_MESSAGE = "Help Smile Clinic take care of patients";
    static constexpr const char* RCKEY_NS_GAME_FLOW = "ns_game_flow";
    // An ordinary text value: a reader that falls back to it receives the word "default", not an
    // empty or missing string.
    static constexpr const char* RCVAL_NS_GAME_FLOW = "default";
    static constexpr const char* RCKEY_NS_USER_PROPERTIES_ABTEST = "ns_userprop_abtest";
    static constexpr const char* RCVAL_NS_USER_PROPERTIES_ABTEST = "default";
    static constexpr const char* RCKEY_NS_USER_PROPERTIES_CUSTOM = "ns_userprop_custom";
    static constexpr const char* RCVAL_NS_USER_PROPERTIES_CUSTOM = "default";
    static constexpr const char* RCKEY_NS_USER_PROPERTIES_RELEASE = "ns_userprop_release";
    static constexpr const char* RCVAL_NS_USER_PROPERTIES_RELEASE = "20200124";
    static constexpr const char* RCKEY_NS_GAME_UNLOCK_LEVEL = "ns_game_unlock_level";
    // Text although it looks like a number, so it needs parsing before arithmetic or comparison;
    // the chance values below are real integers.
    static constexpr const char* RCVAL_NS_GAME_UNLOCK_LEVEL = "1";
    static constexpr const char* RCKEY_NS_GAME_VIDEO_UNLOCK_LEVEL_CHANCE =
        "ns_game_video_unlock_level_chance";
    static constexpr std::int32_t RCVAL_NS_GAME_VIDEO_UNLOCK_LEVEL_CHANCE = 100;
    static constexpr const char* RCKEY_NS_GAME_MULTIGAME_SCENE = "ns_game_multigame_scene";
    static constexpr std::int32_t RCVAL_NS_GAME_MULTIGAME_SCENE = 1;
    static constexpr const char* RCKEY_NS_GAME_FAST_UNLOCK_GAME_CHANCE =
        "ns_game_fast_unlock_game_chance";
    static constexpr std::int32_t RCVAL_NS_GAME_FAST_UNLOCK_GAME_CHANCE = 100;
    static constexpr const char* RCKEY_NS_GAME_UNLOCK_MINIGAME = "ns_game_unlock_minigame";
    // One string holding eight numbers separated by commas without spaces; a reader has to split
    // it before using the entries.
    static constexpr const char* RCVAL_NS_GAME_UNLOCK_MINIGAME = "1,2,3,4,5,6,7,8";
    static constexpr const char* RCKEY_NS_GAME_CROSS_PROMOTION_URL = "ns_game_cross_promotion_url";
    static const std::string& RCVAL_NS_GAME_CROSS_PROMOTION_URL();
    static constexpr const char* RCKEY_NS_GAME_CROSS_PROMOTION_JSON_MULTI =
        "ns_game_cross_promotion_json_multi";
    // TavrinCrossPromotion::onStart reads this key as a JSON list whose members, weight included,
    // must be text. An empty value or "{}" hides the banner. With two eligible entries of weights
    // "1" and "3" the total is 4: draw 0 picks the first, draws 1 to 3 pick the second, a chance
    // of 1/4 against 3/4.
    static const std::string& RCVAL_NS_GAME_CROSS_PROMOTION_JSON_MULTI();

    // Event names are a separate set from the configuration keys above; changing one of these
    // texts makes later reports count as a different event.
    static constexpr const char* EVENT_NS_AD_RECEIVED = "ns_ad_received";
    static constexpr const char* EVENT_NS_AD_IMPRESSION = "ns_ad_impression";
    static constexpr const char* EVENT_NS_AD_FAILED = "ns_ad_failed";
    static constexpr const char* EVENT_NS_AD_CLICK = "ns_ad_click";
    static constexpr const char* EVENT_NS_AD_SHOW_REWARDED = "ns_ad_show_rewarded";
    static constexpr const char* EVENT_NS_AD_EARN_REWARDED = "ns_ad_earn_rewarded";
    static constexpr const char* EVENT_NS_MORE_LIST = "ns_more_list";
    static constexpr const char* EVENT_NS_MORE_OPEN = "ns_more_open";
    static constexpr const char* EVENT_NS_MORE_CONV = "ns_more_conv";
    static constexpr const char* EVENT_NS_RATE_PROMPT = "ns_rate_prompt";
    static constexpr const char* EVENT_NS_RATE_CANCEL = "ns_rate_cancel";
    static constexpr const char* EVENT_NS_RATE_OK = "ns_rate_ok";
    static constexpr const char* EVENT_NS_RATE_DIRECT = "ns_rate_direct";
    static constexpr const char* EVENT_NS_GAME_START_LEVEL = "ns_game_start_level";
    static constexpr const char* EVENT_NS_GAME_END_LEVEL = "ns_game_end_level";
    static constexpr const char* EVENT_NS_GAME_START_PHASE = "ns_game_start_phase";
    static constexpr const char* EVENT_NS_GAME_END_PHASE = "ns_game_end_phase";
    // Same text as RCKEY_NS_GAME_UNLOCK_LEVEL. One names an event and the other a setting, so keep
    // both constants and use the one that fits the call.
    static constexpr const char* EVENT_NS_GAME_UNLOCK_LEVEL = "ns_game_unlock_level";
    static constexpr const char* EVENT_NS_GAME_UNLOCK_ITEM = "ns_game_unlock_item";
    static constexpr const char* EVENT_NS_GAME_NEWUSER_1231 = "ns_game_newuser_1231";
    static constexpr const char* EVENT_NS_GAME_SHOW_MULTI_GAME = "ns_game_show_multi_game";
    static constexpr const char* EVENT_NS_GAME_OPEN_NEW_GAME = "ns_game_open_new_game";
    static constexpr const char* EVENT_NS_IAP_ENTER_SHOP = "ns_iap_enter_shop";
    static constexpr const char* EVENT_NS_IAP_BUY_ITEM = "ns_iap_buy_item";
    static constexpr const char* EVENT_NS_UX_GET_GIFT = "ns_ux_get_gift";
    static constexpr const char* EVENT_NS_UX_LEADERBOARD = "ns_ux_leaderboard";
    static constexpr const char* EVENT_NS_NOTI_RECEIVED = "ns_noti_received";
    static constexpr const char* EVENT_NS_NOTI_OPEN = "ns_noti_open";
    static constexpr const char* EVENT_NS_CONFIG_SUCCESS = "ns_config_success";
    static constexpr const char* EVENT_NS_CONFIG_FAILED = "ns_config_failed";
    // This name and the next lack the "ns_" prefix, so code that filters or groups events by that
    // prefix would miss them.
    static constexpr const char* EVENT_AD_PROMPT = "ad_prompt";
    static constexpr const char* EVENT_SPEND_REWARD_ITEM = "spend_reward_item";

    // Adds the 33 registered defaults (all keys but ns_more_popup_started_number,
    // ns_noti_message and ns_userprop_release).
    static void AddDefaults(std::map<std::string, engine::ConfigDefault>& defaults);
};
