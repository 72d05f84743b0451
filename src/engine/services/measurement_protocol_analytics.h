#pragma once

#include "engine/net/http_client.h"
#include "engine/services/analytics.h"
#include "engine/services/service_settings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct sqlite3;

namespace engine {

struct QueuedEvent {
    std::int64_t id = 0;
    std::int64_t queuedMicros = 0;  // wall-clock time it was logged
    std::string name;
    AnalyticsParameters parameters;  // the caller's, values as text
    std::int64_t sessionId = 0;
    std::int64_t engagementMsec = 0;
    std::string parametersJson;  // as sent, session_id and engagement_time_msec included
};

// Why the Measurement Protocol would drop this event (the collector answers 2xx all the same):
// event and parameter names (40 characters, a letter first, then letters, digits and "_"; no
// reserved name or prefix), parameter values (100 characters, page_title 300, page_referrer
// 420, page_location 1000, counted URL-encoded), at most 25 parameters with the two every event
// carries. Empty when it passes.
std::string measurementProtocolLimitBreach(std::string_view name,
                                           const AnalyticsParameters& parameters);

// Analytics over the GA4 Measurement Protocol, for a web stream (measurementId + client_id, the
// desktop and browser builds' choice) or an app stream (firebase_app_id + app_instance_id).
// Every event carries session_id and engagement_time_msec: a session starts at launch and again
// after 30 minutes in the background; engagement is the foreground time since the previous
// event. Events that break the protocol's limits are refused with an error line. Every event is
// first committed to a SQLite queue in the data directory, so a killed process loses nothing it
// logged; uploads send the oldest events in batches and delete them only after a 2xx reply.
// Failed uploads back off exponentially with jitter; the queue is bounded, dropping the oldest
// events first.
class MeasurementProtocolAnalytics final : public AnalyticsService {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Options {
        std::size_t maxQueuedEvents = 2000;
        // Events of one batch were queued within this span of its first, whose queue time the
        // batch carries.
        std::chrono::seconds batchSpan{60};
        std::chrono::milliseconds firstRetryDelay{2000};
        std::chrono::milliseconds maxRetryDelay{10 * 60 * 1000};
        // Upload to a web stream only: a browser has no Firebase SDK installation behind its
        // app_instance_id, so an app stream would drop its events. Without a measurementId the
        // events then stay queued, with an error line at open.
        bool webStreamOnly = false;
    };

    static constexpr std::size_t kMaxEventsPerRequest = 25;
    // The collector refuses events older than this.
    static constexpr std::chrono::hours kMaxEventAge{72};
    // Time in the background after which the next session starts.
    static constexpr std::chrono::minutes kSessionTimeout{30};

    // Opens (or creates) `dataDir`/analytics.sqlite; null with `error` when it cannot.
    static std::unique_ptr<MeasurementProtocolAnalytics> open(
        HttpClient& http, ServiceSettings settings, const std::filesystem::path& dataDir,
        std::string& error, Options options, Clock clock = std::chrono::system_clock::now);
    ~MeasurementProtocolAnalytics() override;

    void setCollectionEnabled(bool enabled) override { collection_ = enabled; }
    bool collectionEnabled() const override { return collection_; }
    void logEvent(std::string_view name, AnalyticsParameters parameters) override;
    void setInBackground(bool inBackground) override;
    void poll() override;

    // Oldest first.
    std::vector<QueuedEvent> queuedEvents() const;
    std::uint64_t droppedCount() const { return dropped_; }
    const std::string& appInstanceId() const { return appInstanceId_; }
    // The web stream's device id: "<random>.<first-run seconds>", as the GA tag makes it.
    const std::string& clientId() const { return clientId_; }
    // Seconds since 1970 at the start of the current session.
    std::int64_t sessionId() const { return sessionId_; }
    bool uploadInFlight() const { return inFlight_ != 0; }

  private:
    MeasurementProtocolAnalytics(HttpClient& http, ServiceSettings settings, Options options,
                                 Clock clock);
    bool exec(const char* sql, std::string& error);
    std::vector<QueuedEvent> oldest(std::size_t count) const;
    void dropOverBound();
    void dropExpired(std::chrono::system_clock::time_point now);
    void upload(std::vector<QueuedEvent> batch);
    void onUploaded(const std::vector<std::int64_t>& ids, const HttpResponse& response);

    HttpClient& http_;
    ServiceSettings settings_;
    Options options_;
    Clock clock_;
    sqlite3* db_ = nullptr;
    std::string appInstanceId_;
    std::string clientId_;
    std::int64_t sessionId_ = 0;
    bool inBackground_ = false;
    std::chrono::system_clock::time_point backgroundSince_{};
    // Engagement since the previous event: time counted before the current foreground stretch,
    // and when that stretch began.
    std::chrono::milliseconds engagedBefore_{0};
    std::chrono::system_clock::time_point foregroundSince_{};
    bool collection_ = true;  // on unless switched off, as on the phone SDKs
    std::size_t queued_ = 0;
    std::uint64_t dropped_ = 0;
    HttpClient::RequestId inFlight_ = 0;
    int failures_ = 0;
    std::chrono::system_clock::time_point nextAttempt_{};
    std::mt19937 jitter_{std::random_device{}()};
};

}  // namespace engine
