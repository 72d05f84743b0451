#pragma once

// Names of the analytics events, in the order the analytics dashboards list them.
struct StatManagerConstants {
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
    static constexpr const char* EVENT_AD_PROMPT = "ad_prompt";
    static constexpr const char* EVENT_SPEND_REWARD_ITEM = "spend_reward_item";
};
