#pragma once

#include "engine/net/http_client.h"
#include "engine/services/remote_config.h"
#include "engine/services/remote_config_reply.h"
#include "engine/services/remote_config_request.h"
#include "engine/services/service_settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace engine {

// Remote configuration over the Firebase REST protocols a phone SDK speaks: an installation
// registered with the Firebase Installations API (id and auth token kept in the data directory,
// the token renewed through generateAuthToken when it runs out), then the Remote Config fetch.
// HTTP 429 throttles later fetches until the reply's Retry-After time (at most kMaxThrottle),
// also across runs. A
// file:// config base is read as the fetch reply itself, without an installation.
class FirebaseRemoteConfig final : public RemoteConfigService {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // State files go to `dataDir`/remote_config.
    FirebaseRemoteConfig(HttpClient& http, ServiceSettings settings,
                         const std::filesystem::path& dataDir,
                         Clock clock = std::chrono::system_clock::now);
    ~FirebaseRemoteConfig() override;

    void setDefaults(std::map<std::string, ConfigDefault> defaults) override;
    void fetch(std::function<void(FetchTaskStatus)> onDone) override;
    void activate() override;
    std::optional<std::string> value(std::string_view key) const override;
    FetchInfo info() const override { return info_; }
    std::string installationId() const override {
        return installation_ ? installation_->installation.fid : std::string();
    }
    void poll() override;

    // Renew the auth token when it has less than this left.
    static constexpr std::chrono::hours kTokenRenewalMargin{1};
    // Throttle time after a 429 without a usable Retry-After.
    static constexpr std::chrono::seconds kDefaultThrottle{60};
    // The longest throttle a 429 may ask for: a day, so one bad reply (or a date centuries
    // ahead) cannot switch remote configuration off for an installation for good.
    static constexpr std::chrono::hours kMaxThrottle{24};

  private:
    struct StoredInstallation {
        Installation installation;
        std::chrono::system_clock::time_point tokenExpiresAt;
    };

    void withInstallation(std::function<void(const StoredInstallation&)> then);
    void registerInstallation(std::function<void(const StoredInstallation&)> then);
    void renewToken(std::function<void(const StoredInstallation&)> then);
    void requestFetch(const StoredInstallation* installation);
    void finish(FetchTaskStatus status, FetchFailureReason reason);
    void fail(const std::string& what);
    HttpRequest request(std::string url, std::string body) const;

    void loadState();
    void saveState();
    void saveInstallation();

    HttpClient& http_;
    ServiceSettings settings_;
    std::filesystem::path stateDir_;
    Clock clock_;
    FetchRequestFields client_;  // without the installation
    std::map<std::string, std::string> defaults_;
    std::optional<std::map<std::string, std::string>> fetched_;
    std::map<std::string, std::string> activated_;
    FetchInfo info_;
    std::optional<StoredInstallation> installation_;
    std::function<void(FetchTaskStatus)> onDone_;
    HttpClient::RequestId inFlight_ = 0;  // cancelled if the service goes first
    // A fetch ended without a request (throttled): handed out at the next poll.
    std::optional<FetchTaskStatus> endedWithoutRequest_;
};

}  // namespace engine
