#pragma once

// Reading back what the game sent to analytics: the events in the queue of a data directory.

#include "engine/net/curl_http_client.h"
#include "engine/services/measurement_protocol_analytics.h"

#include <filesystem>
#include <string>
#include <vector>

// "name key=value ..." per event, oldest first.
inline std::vector<std::string> describeEvents(const std::vector<engine::QueuedEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) {
        std::string text = event.name;
        for (const auto& [key, value] : event.parameters)
            text += " " + key + "=" + value;
        out.push_back(text);
    }
    return out;
}

// The queue a run left in `dataDir` (no endpoint: nothing is sent while reading).
inline std::vector<std::string> queuedEventsIn(const std::filesystem::path& dataDir) {
    engine::CurlHttpClient http;
    std::string error;
    auto analytics = engine::MeasurementProtocolAnalytics::open(http, engine::ServiceSettings{},
                                                                dataDir, error, {});
    if (!analytics) return {"cannot read the analytics queue: " + error};
    return describeEvents(analytics->queuedEvents());
}
