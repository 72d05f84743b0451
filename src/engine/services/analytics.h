#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using AnalyticsParameters = std::vector<std::pair<std::string, std::string>>;

// Named events with text parameters. Events logged while collection is off are not kept.
class AnalyticsService {
  public:
    // The service's predefined parameter names.
    static constexpr const char* kParameterLevel = "level";
    static constexpr const char* kParameterItemId = "item_id";

    virtual ~AnalyticsService() = default;
    virtual void setCollectionEnabled(bool enabled) = 0;
    virtual bool collectionEnabled() const = 0;
    virtual void logEvent(std::string_view name, AnalyticsParameters parameters) = 0;
    // The app went to the background or came back (sessions and engagement time follow it).
    virtual void setInBackground(bool inBackground) = 0;
    // Once per frame: uploads what is due.
    virtual void poll() = 0;
};

}  // namespace engine
