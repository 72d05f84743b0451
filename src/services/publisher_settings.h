#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The publisher's account values the service layer builds in (content/settings/publisher.json):
// ad unit ids and the cross-promotion defaults.
struct PublisherSettings {
    std::string bannerId;
    std::string interstitialId;
    std::string rewardedId;
    std::string crossPromotionUrl;
    std::string crossPromotionList;  // JSON text: {"Items": [...]}
};

// Read once, from the running engine's content directory (the built-in one when there is no
// engine or it names none). A missing or bad file is logged and gives empty texts.
const PublisherSettings& publisherSettings();

// The JSON Schema of publisher.json.
nlohmann::json publisherSettingsSchema();
