#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// How a fetch ended, as its task reports it.
enum class FetchTaskStatus { Completed, Faulted, Cancelled };
// The service's view of the last fetch.
enum class LastFetchStatus { NoFetchYet, Success, Failure, Pending };
enum class FetchFailureReason { None, Throttled, Error };

struct FetchInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::NoFetchYet;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::None;
    std::chrono::system_clock::time_point fetchTime{};  // of the last successful fetch
    std::chrono::system_clock::time_point throttledEndTime{};
};

using ConfigDefault = std::variant<std::int32_t, std::string>;

// Named text values from a server with in-app defaults. Every fetch asks the server (no cached
// values are reused); activated values live for the run.
class RemoteConfigService {
  public:
    virtual ~RemoteConfigService() = default;
    virtual void setDefaults(std::map<std::string, ConfigDefault> defaults) = 0;
    // `onDone` runs on the main thread from a later poll().
    virtual void fetch(std::function<void(FetchTaskStatus)> onDone) = 0;
    // The last fetched values become the ones value() returns.
    virtual void activate() = 0;
    // The activated fetched value, else the default (integers as decimal text), else nothing.
    virtual std::optional<std::string> value(std::string_view key) const = 0;
    virtual FetchInfo info() const = 0;
    // This installation's id at the service; empty while none is registered.
    virtual std::string installationId() const = 0;
    // Once per frame.
    virtual void poll() = 0;
};

// "2026-12-24T18:00:00Z".
std::string formatUtcTime(std::chrono::system_clock::time_point time);

}  // namespace engine
