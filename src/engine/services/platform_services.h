#pragma once

#include "engine/net/http_client.h"
#include "engine/services/analytics.h"
#include "engine/services/remote_config.h"
#include "engine/services/service_settings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class DependencyStatus {
    Available,
    UnavailableSettingsMissing,
    UnavailableSettingsInvalid,
    UnavailableDataDirectoryNotWritable,
    UnavailableOther,
};
const char* dependencyStatusName(DependencyStatus status);

struct PlatformServicesOptions {
    std::filesystem::path contentDir;
    std::filesystem::path dataDir;
    // The running app's identifier.
    std::string applicationId;
    // Non-empty: replaces the installations and config bases of the settings.
    std::string configUrl;
    // Non-empty: replaces the analytics base of the settings.
    std::string analyticsUrl;
    // Analytics upload to a GA4 web stream only (MeasurementProtocolAnalytics::Options).
    bool webStreamOnly = false;
};

// The back ends of the game's service layer: the dependency check, remote configuration and
// analytics. Built from content/settings/services.json; without usable settings (or a writable
// data directory) the back ends are absent and the dependency check names the reason.
class PlatformServices {
  public:
    PlatformServices(HttpClient& http, PlatformServicesOptions options);
    ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // The status is handed back from the next poll().
    void checkDependencies(std::function<void(DependencyStatus)> onDone);
    // Null when the settings are unusable.
    RemoteConfigService* remoteConfig() { return remoteConfig_.get(); }
    // Null when the settings are unusable or the queue cannot be opened.
    AnalyticsService* analytics() { return analytics_.get(); }
    const std::optional<ServiceSettings>& settings() const { return settings_; }

    // Other back ends (a phone build's SDKs, tests).
    void setRemoteConfig(std::unique_ptr<RemoteConfigService> service);
    void setAnalytics(std::unique_ptr<AnalyticsService> service);

    // Once per frame: hands out finished checks and drives the back ends.
    void poll();

  private:
    DependencyStatus currentStatus() const;

    PlatformServicesOptions options_;
    std::optional<ServiceSettings> settings_;
    ServiceSettingsLoad::Problem settingsProblem_ = ServiceSettingsLoad::Problem::None;
    std::string settingsError_;
    std::unique_ptr<RemoteConfigService> remoteConfig_;
    std::unique_ptr<AnalyticsService> analytics_;
    std::string analyticsError_;
    std::vector<std::function<void(DependencyStatus)>> pendingChecks_;
};

}  // namespace engine
