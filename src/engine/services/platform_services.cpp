/*
 * Loads the service settings once, at construction, applies the URL overrides from the options,
 * and builds the remote config and analytics back ends from the result. Any step that fails leaves
 * the back ends null and keeps its reason in a member, so construction itself reports nothing.
 * Dependency checks are only queued; poll() works out one status for the queued checks, hands it
 * to them, then drives whichever back ends exist.
 */
#include "engine/services/platform_services.h"

#include "engine/core/log.h"
#include "engine/services/firebase_remote_config.h"
#include "engine/services/measurement_protocol_analytics.h"

#include <fmt/format.h>

#include <fstream>

namespace engine {

namespace fs = std::filesystem;

const char* dependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableSettingsMissing:
            return "UnavailableSettingsMissing";
        case DependencyStatus::UnavailableSettingsInvalid:
            return "UnavailableSettingsInvalid";
        case DependencyStatus::UnavailableDataDirectoryNotWritable:
            return "UnavailableDataDirectoryNotWritable";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a new enumerator lacks a case.
    return "UnavailableOther";
}

namespace {

std::string withoutTrailingSlash(std::string url) {
    // Strips every trailing slash, so "base//" becomes "base"; a string of slashes alone ends up
    // empty, which stops the loop.
    while (url.ends_with('/'))
        url.pop_back();
    return url;
}

// Creates the directory and a probe file in it; false when either fails.
bool writable(const fs::path& dir) {
    if (dir.empty()) return false;
    // The error code overload keeps a failure from throwing. Its result is not read here, because
    // a missing directory makes the probe below fail anyway.
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path probe = dir / ".write-probe";
    // The stream is a temporary that closes at the end of this statement, so the probe is no
    // longer open when it is removed.
    bool ok = static_cast<bool>(std::ofstream(probe) << "probe");
    // The removal stands first in the condition so that it runs even after a failed write;
    // otherwise && would skip it.
    ok = fs::remove(probe, ec) && ok;
    return ok;
}

}  // namespace

PlatformServices::PlatformServices(HttpClient& http, PlatformServicesOptions options)
    : options_(std::move(options)) {
    ServiceSettingsLoad load = loadServiceSettings(options_.contentDir);
    settingsProblem_ = load.problem;
    settingsError_ = load.error;
    if (!load.settings) return;
    settings_ = std::move(load.settings);
    settings_->applicationId = options_.applicationId;
    // Overrides must be in place before the back ends are built, since those receive the settings
    // below.
    if (!options_.configUrl.empty()) {
        settings_->installationsBaseUrl = withoutTrailingSlash(options_.configUrl);
        settings_->configBaseUrl = settings_->installationsBaseUrl;
    }
    if (!options_.analyticsUrl.empty())
        settings_->analyticsBaseUrl = withoutTrailingSlash(options_.analyticsUrl);
    if (!writable(options_.dataDir)) return;
    remoteConfig_ = std::make_unique<FirebaseRemoteConfig>(http, *settings_, options_.dataDir);
    MeasurementProtocolAnalytics::Options queue;
    queue.maxQueuedEvents = settings_->maxQueuedEvents;
    queue.webStreamOnly = options_.webStreamOnly;
    analytics_ = MeasurementProtocolAnalytics::open(http, *settings_, options_.dataDir,
                                                    analyticsError_, queue);
}

PlatformServices::~PlatformServices() = default;

void PlatformServices::setRemoteConfig(std::unique_ptr<RemoteConfigService> service) {
    remoteConfig_ = std::move(service);
}

void PlatformServices::setAnalytics(std::unique_ptr<AnalyticsService> service) {
    analytics_ = std::move(service);
}

void PlatformServices::checkDependencies(std::function<void(DependencyStatus)> onDone) {
    pendingChecks_.push_back(std::move(onDone));
}

DependencyStatus PlatformServices::currentStatus() const {
    if (settingsProblem_ == ServiceSettingsLoad::Problem::Missing) {
        Log::error("services: " + settingsError_);
        return DependencyStatus::UnavailableSettingsMissing;
    }
    if (settingsProblem_ == ServiceSettingsLoad::Problem::Invalid) {
        Log::error("services: " + settingsError_);
        return DependencyStatus::UnavailableSettingsInvalid;
    }
    // Probed afresh for each batch of checks, so the answer can differ from the one the
    // constructor got. A directory that became writable since then leaves the back ends absent,
    // and the status falls through to UnavailableOther unless others were installed.
    if (!writable(options_.dataDir)) {
        Log::error(
            fmt::format("services: data directory {} is not writable", options_.dataDir.string()));
        return DependencyStatus::UnavailableDataDirectoryNotWritable;
    }
    if (!remoteConfig_ || !analytics_) {
        if (!analyticsError_.empty()) Log::error("services: analytics: " + analyticsError_);
        return DependencyStatus::UnavailableOther;
    }
    return DependencyStatus::Available;
}

void PlatformServices::poll() {
    if (!pendingChecks_.empty()) {
        // The list is moved out first, so a callback may call checkDependencies() without
        // disturbing the loop; its check waits for the next poll().
        auto checks = std::move(pendingChecks_);
        pendingChecks_.clear();
        // Taken once for the whole batch: the probe of the data directory and any error line
        // happen once, however many checks wait.
        const DependencyStatus status = currentStatus();
        for (auto& check : checks)
            if (check) check(status);
    }
    if (remoteConfig_) remoteConfig_->poll();
    if (analytics_) analytics_->poll();
}

}  // namespace engine
