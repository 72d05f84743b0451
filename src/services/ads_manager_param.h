#pragma once

#include <string>

// The publisher's built-in ad unit identifiers: the defaults of the remote configuration keys
// "ns_ad_banner_id", "ns_ad_interstitial_id" and "ns_ad_rewarded_id" and the ads adapter's last
// fallback. They belong to the publisher's account, so they are settings
// (content/settings/publisher.json), read once on first use.
struct AdsManagerParam {
    static const std::string& banner();
    static const std::string& interstitial();
    static const std::string& rewarded();
};
