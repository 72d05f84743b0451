/*
 * Connects the game to the platform's analytics and remote configuration. MyStart checks the
 * dependencies; if they are available, InitializeFirebase turns on collection, registers the
 * defaults and starts a fetch, whose result FetchComplete handles and activates. The static
 * getters read configuration values as text and convert them, falling back to empty, zero or
 * false. The Log methods build events and pass them to one send helper. The services are looked up
 * again at each use, so a missing engine or service is tolerated everywhere.
 */
#include "services/stat_manager.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/platform_services_system.h"
#include "services/stat_manager_constants.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

ENGINE_REGISTER_COMPONENT(StatManager) {}

namespace {

constexpr const char* kAnalyticsPlatform = "Firebase";

// The configuration reads are statics that never fail, asked from anywhere (even before an
// engine runs): the services of the running engine, when there is one.
engine::PlatformServices* services() {
    if (!engine::Engine::exists()) return nullptr;
    return &engine::Engine::current().get<engine::PlatformServicesSystem>().services();
}

void send(const std::string& name, engine::AnalyticsParameters parameters) {
    // Without an engine, platform services or analytics the event is dropped silently; it is not
    // queued for later.
    if (auto* platform = services())
        if (engine::AnalyticsService* analytics = platform->analytics())
            analytics->logEvent(name, std::move(parameters));
}

// Done once the fetch's continuation has run.
class FetchContinuation : public engine::AsyncOperation {
  public:
    bool isDone() const override { return done; }
    bool done = false;
};

}  // namespace

void StatManager::MyStart() {
    engine::PlatformServices* platform = services();
    if (!platform) return;
    // The check may answer after this component is gone, so the callback holds an engine reference
    // and tests it instead of capturing `this`.
    engine::Ref<StatManager> self = this;
    platform->checkDependencies([self](engine::DependencyStatus status) {
        StatManager* manager = self.get();
        if (!manager) return;
        manager->dependencyStatus = status;
        if (status != engine::DependencyStatus::Available) {
            // Set on failure too: this flag says that the check is over, while firebaseSupported
            // says whether the services can be used.
            manager->firebaseInitialized = true;
            manager->firebaseSupported = false;
            engine::Log::error(fmt::format("Could not resolve all {} dependencies: {}",
                                           kAnalyticsPlatform,
                                           engine::dependencyStatusName(status)));
            return;
        }
        manager->InitializeFirebase();
        manager->firebaseSupported = true;
    });
}

void StatManager::InitializeFirebase() {
    engine::Log::info("Enabling data collection.");
    engine::PlatformServices* platform = services();
    if (platform && platform->analytics()) platform->analytics()->setCollectionEnabled(true);
    std::map<std::string, engine::ConfigDefault> defaults;
    StatManagerConstants::AddDefaults(defaults);
    // Registered before the fetch below starts, so the defaults are in place whatever its outcome.
    if (platform && platform->remoteConfig())
        platform->remoteConfig()->setDefaults(std::move(defaults));
    firebaseInitialized = true;
    FetchDataAsync();
}

std::shared_ptr<engine::AsyncOperation> StatManager::FetchDataAsync() {
    auto continuation = std::make_shared<FetchContinuation>();
    engine::PlatformServices* platform = services();
    if (!platform || !platform->remoteConfig()) {
        // With no configuration service the fetch is reported as faulted at once and the returned
        // operation is already done, so a routine waiting on it does not hang.
        FetchComplete(engine::FetchTaskStatus::Faulted);
        continuation->done = true;
        return continuation;
    }
    engine::Ref<StatManager> self = this;
    // Held weakly, so the callback does not keep the operation alive. A caller may drop the
    // result, as InitializeFirebase does, and FetchComplete still runs.
    std::weak_ptr<FetchContinuation> weak = continuation;
    platform->remoteConfig()->fetch([self, weak](engine::FetchTaskStatus status) {
        // The result is handled before the operation is marked done, so a waiter that resumes
        // finds it processed. If the manager has been destroyed, the operation still completes.
        if (StatManager* manager = self.get()) manager->FetchComplete(status);
        if (auto pending = weak.lock()) pending->done = true;
    });
    return continuation;
}

void StatManager::FetchComplete(engine::FetchTaskStatus fetchTask) {
    switch (fetchTask) {
        case engine::FetchTaskStatus::Cancelled:
            engine::Log::info("Fetch canceled.");
            break;
        case engine::FetchTaskStatus::Faulted:
            engine::Log::info("Fetch encountered an error.");
            break;
        case engine::FetchTaskStatus::Completed:
            engine::Log::info("Fetch completed successfully!");
            remoteFetched = true;
            break;
    }
    // The task status above tells how this call ended; the service's own record, read below,
    // decides whether values are activated.
    engine::PlatformServices* platform = services();
    engine::RemoteConfigService* config = platform ? platform->remoteConfig() : nullptr;
    if (!config) return;
    const engine::FetchInfo info = config->info();
    switch (info.lastFetchStatus) {
        case engine::LastFetchStatus::Pending:
            engine::Log::info("Latest Fetch call still pending.");
            break;
        case engine::LastFetchStatus::Failure:
            if (info.lastFetchFailureReason == engine::FetchFailureReason::Throttled)
                engine::Log::info("Fetch throttled until " +
                                  engine::formatUtcTime(info.throttledEndTime));
            else if (info.lastFetchFailureReason == engine::FetchFailureReason::Error)
                engine::Log::info("Fetch failed for unknown reason");
            break;
        case engine::LastFetchStatus::Success:
            config->activate();
            engine::Log::info(fmt::format("Remote data loaded and ready (last fetch time {}).",
                                          engine::formatUtcTime(info.fetchTime)));
            remoteFetched = true;
            break;
        case engine::LastFetchStatus::NoFetchYet:
            break;
    }
}

std::string StatManager::GetValueStr(const char* key) {
    // Absent and empty values look the same here; GetValueStrIfPresent tells them apart.
    return GetValueStrIfPresent(key).value_or(std::string());
}

std::optional<std::string> StatManager::GetValueStrIfPresent(const char* key) {
    if (!key) return std::nullopt;
    engine::PlatformServices* platform = services();
    if (!platform || !platform->remoteConfig()) return std::nullopt;
    return platform->remoteConfig()->value(key);
}

int StatManager::GetValueInt(const char* key) {
    if (!key) return 0;
    const std::string text = GetValueStr(key);
    const char* begin = text.c_str();
    // The range from tab to carriage return covers the five control characters that count as white
    // space. A blank text returns 0 before any parsing.
    while (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))
        ++begin;
    if (*begin == '\0') return 0;
    // strtol also takes a leading sign and surrounding white space; everything else must be
    // consumed, and the value must fit 32 bits.
    errno = 0;
    char* end = nullptr;
    // Parsed in at least 64 bits so that the range check below sees the real number: "3000000000"
    // parses but exceeds INT_MAX and gives 0.
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return 0;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r'))
        ++end;
    // Trailing white space is accepted, other leftovers are not: "5 " gives 5, while "5x" and
    // "1.5" give 0.
    if (*end != '\0' || value < INT_MIN || value > INT_MAX) return 0;
    return int(value);
}

bool StatManager::GetValueBoolean(const char* key) {
    if (!key) return false;
    // Exact match: "true" or "1" with a space around it reads as false.
    return GetValueStr(key) == "1";
}

std::string StatManager::LevelParameter(const std::string& game_id, int level) {
    // Widened first, because negating INT_MIN as an int would overflow. The sign is written
    // separately so that the digits are always padded to three: with "sdk", 7 gives "sdk007", -5
    // gives "sdk-005" and 1234 gives "sdk1234".
    const long long value = level;
    return game_id + (value < 0 ? "-" : "") + fmt::format("{:03d}", value < 0 ? -value : value);
}

void StatManager::LogSelectLevel(std::string game_id, int level) {
    send(StatManagerConstants::EVENT_NS_GAME_START_LEVEL,
         {{engine::AnalyticsService::kParameterLevel, LevelParameter(game_id, level)}});
}

void StatManager::LogFinishLevel(std::string game_id, int level, bool /*isWin*/) {
    send(StatManagerConstants::EVENT_NS_GAME_END_LEVEL,
         {{engine::AnalyticsService::kParameterLevel, LevelParameter(game_id, level)}});
}

void StatManager::LogStartPhase(int, int) {}
void StatManager::LogEndPhase(int, int) {}

void StatManager::LogSimpleEvent(std::string s) {
    engine::Log::info("LogSimpleEvent " + s);
    // The text itself is the event name, passed on unchanged and with no parameters.
    send(s, {});
}

void StatManager::LogNormalEvent(std::string events, std::string key, std::string val) {
    engine::Log::info(fmt::format("LogSimpleEvent {} key={}, val={}", events, key, val));
    send(events, {{engine::AnalyticsService::kParameterItemId, val}});
}
