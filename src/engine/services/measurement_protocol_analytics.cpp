#include "engine/services/measurement_protocol_analytics.h"

#include "engine/core/log.h"
#include "engine/net/http_client.h"
#include "engine/store/sqlite_file.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::system_clock;

namespace {

// Microseconds since the epoch, the unit of the queued_micros column and of the timestamp in the
// upload.
std::int64_t toMicros(system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

// Prepared statement that finalises itself.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        // If preparing fails, statement_ stays null; callers test the object before use, and
        // finalising null does nothing.
        sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    // Parameters count from 1, while the columns read by integer and text count from 0. Returning
    // the object lets binds and the step be chained.
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary string may
        // be passed.
        sqlite3_bind_text(statement_, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return sqlite3_step(statement_); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        const auto* data = sqlite3_column_text(statement_, column);
        // A NULL column gives an empty string, since a std::string must not be built from a null
        // pointer.
        return data ? std::string(reinterpret_cast<const char*>(data)) : std::string();
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// 32 random hex digits, which is 128 bits.
std::string newAppInstanceId() {
    std::random_device source;
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += "0123456789abcdef"[source() % 16];
    return id;
}

std::string newClientId(system_clock::time_point now) {
    std::random_device source;
    return fmt::format(
        "{}.{}", 1 + source() % 2147483647u,
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

std::int64_t toSeconds(system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

constexpr std::size_t kMaxNameLength = 40;
constexpr std::size_t kMaxParameters = 25;
// Parameters every event carries besides the caller's.
constexpr const char* kSessionParameters[] = {"session_id", "engagement_time_msec"};

constexpr std::string_view kReservedPrefixes[] = {"firebase_", "google_", "ga_"};
constexpr std::string_view kReservedEventNames[] = {
    "ad_activeview",
    "ad_click",
    "ad_exposure",
    "ad_impression",
    "ad_query",
    "ad_reward",
    "adunit_exposure",
    "app_background",
    "app_clear_data",
    "app_exception",
    "app_remove",
    "app_store_refund",
    "app_store_subscription_cancel",
    "app_store_subscription_convert",
    "app_store_subscription_renew",
    "app_update",
    "app_upgrade",
    "dynamic_link_app_open",
    "dynamic_link_app_update",
    "dynamic_link_first_open",
    "error",
    "first_open",
    "first_visit",
    "notification_dismiss",
    "notification_foreground",
    "notification_open",
    "notification_receive",
    "os_update",
    "session_start",
    "session_start_with_rollout",
    "user_engagement",
};

// Why `name` is not a usable event or parameter name; empty when it is.
std::string nameBreach(std::string_view kind, std::string_view name) {
    if (name.empty()) return fmt::format("{} name is empty", kind);
    if (name.size() > kMaxNameLength)
        return fmt::format("{} name \"{}\" is {} characters, over the limit of {}", kind, name,
                           name.size(), kMaxNameLength);
    if (!std::isalpha(static_cast<unsigned char>(name.front())))
        return fmt::format("{} name \"{}\" does not start with a letter", kind, name);
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return fmt::format("{} name \"{}\" holds a character other than letters, digits and _",
                               kind, name);
    for (std::string_view prefix : kReservedPrefixes)
        if (name.starts_with(prefix))
            return fmt::format("{} name \"{}\" has the reserved prefix {}", kind, name, prefix);
    return {};
}

std::size_t valueLimit(std::string_view parameter) {
    if (parameter == "page_title") return 300;
    if (parameter == "page_referrer") return 420;
    if (parameter == "page_location") return 1000;
    return 100;
}

}  // namespace

std::string measurementProtocolLimitBreach(std::string_view name,
                                           const AnalyticsParameters& parameters) {
    if (std::string breach = nameBreach("event", name); !breach.empty()) return breach;
    for (std::string_view reserved : kReservedEventNames)
        if (name == reserved) return fmt::format("the event name \"{}\" is reserved", name);
    const std::size_t count = parameters.size() + std::size(kSessionParameters);
    if (count > kMaxParameters)
        return fmt::format(
            "{} parameters with session_id and engagement_time_msec, over the limit "
            "of {}",
            count, kMaxParameters);
    for (const auto& [key, value] : parameters) {
        if (std::string breach = nameBreach("parameter", key); !breach.empty()) return breach;
        for (const char* own : kSessionParameters)
            if (key == own) return fmt::format("the parameter \"{}\" is the client's own", key);
        const std::size_t length = percentEncode(value).size();
        if (length > valueLimit(key))
            return fmt::format(
                "the value of \"{}\" is {} characters URL-encoded, over the limit "
                "of {}",
                key, length, valueLimit(key));
    }
    return {};
}

MeasurementProtocolAnalytics::MeasurementProtocolAnalytics(HttpClient& http,
                                                           ServiceSettings settings,
                                                           Options options, Clock clock)
    : http_(http), settings_(std::move(settings)), options_(options), clock_(std::move(clock)) {}

// The reply callback uses this object and its database, so the request is cancelled before the
// database is closed. Statements live only inside single methods, so none is left open to make the
// close fail; a null db_ is fine.
MeasurementProtocolAnalytics::~MeasurementProtocolAnalytics() {
    if (inFlight_) http_.cancel(inFlight_);
    sqlite3_close(db_);
}

bool MeasurementProtocolAnalytics::exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The text is copied before sqlite3_free releases it. When SQLite gives no message, the
    // connection's last error stands in, and freeing null does nothing.
    error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

std::unique_ptr<MeasurementProtocolAnalytics> MeasurementProtocolAnalytics::open(
    HttpClient& http, ServiceSettings settings, const fs::path& dataDir, std::string& error,
    Options options, Clock clock) {
    if (options.webStreamOnly && settings.measurementId.empty() &&
        !settings.analyticsBaseUrl.empty()) {
        Log::error(
            "analytics: no measurementId in settings/services.json, and this build reports only "
            "to a GA4 web stream; events stay queued");
        settings.analyticsBaseUrl.clear();
    }
    std::unique_ptr<MeasurementProtocolAnalytics> analytics(
        new MeasurementProtocolAnalytics(http, std::move(settings), options, std::move(clock)));
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    const fs::path file = dataDir / "analytics.sqlite";
    const auto connect = [&] {
        if (sqlite3_open(file.c_str(), &analytics->db_) == SQLITE_OK) return true;
        error = fmt::format("cannot open {}: {}", file.string(), sqlite3_errmsg(analytics->db_));
        return false;
    };
    if (!connect()) return nullptr;
    // A damaged queue is moved aside as the progress store does, so analytics go on with a
    // fresh one instead of staying off for good.
    if (probeDatabase(analytics->db_) == DatabaseProbe::NotADatabase) {
        sqlite3_close(std::exchange(analytics->db_, nullptr));
        fs::path aside;
        error = moveDatabaseAside(file, "analytics queue", "is not a readable database", aside);
        if (!error.empty()) return nullptr;
        Log::error(fmt::format(
            "analytics queue {} is not a readable database; moved it to {} and started a fresh "
            "queue",
            file.string(), aside.string()));
        if (!connect()) return nullptr;
    }
    sqlite3_busy_timeout(analytics->db_, 2000);
    std::string sqlError;
    // Events are queued from inside frames: with WAL and synchronous=NORMAL a commit is a write
    // to the log without a sync, which a killed process cannot lose (only a power cut can take
    // the last ones back). A sync per event held frames for tens, on a busy disk hundreds, of
    // milliseconds.
    if (!analytics->exec(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " queued_micros INTEGER NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);",
            sqlError)) {
        error = fmt::format("cannot set up {}: {}", file.string(), sqlError);
        return nullptr;
    }
    {
        Statement read(analytics->db_, "SELECT value FROM meta WHERE key = 'app_instance_id'");
        if (read && read.step() == SQLITE_ROW) analytics->appInstanceId_ = read.text(0);
    }
    if (analytics->appInstanceId_.empty()) {
        analytics->appInstanceId_ = newAppInstanceId();
        Statement write(analytics->db_,
                        "INSERT OR REPLACE INTO meta(key, value) VALUES('app_instance_id', ?)");
        if (!write || write.bind(1, analytics->appInstanceId_).step() != SQLITE_DONE) {
            error =
                fmt::format("cannot write {}: {}", file.string(), sqlite3_errmsg(analytics->db_));
            return nullptr;
        }
    }
    {
        Statement read(analytics->db_, "SELECT value FROM meta WHERE key = 'client_id'");
        if (read && read.step() == SQLITE_ROW) analytics->clientId_ = read.text(0);
    }
    if (analytics->clientId_.empty()) {
        analytics->clientId_ = newClientId(analytics->clock_());
        Statement write(analytics->db_,
                        "INSERT OR REPLACE INTO meta(key, value) VALUES('client_id', ?)");
        if (!write || write.bind(1, analytics->clientId_).step() != SQLITE_DONE) {
            error =
                fmt::format("cannot write {}: {}", file.string(), sqlite3_errmsg(analytics->db_));
            return nullptr;
        }
    }
    // A session starts with the run.
    analytics->foregroundSince_ = analytics->clock_();
    analytics->sessionId_ = toSeconds(analytics->foregroundSince_);
    Statement count(analytics->db_, "SELECT COUNT(*) FROM events");
    if (count && count.step() == SQLITE_ROW) analytics->queued_ = std::size_t(count.integer(0));
    return analytics;
}

void MeasurementProtocolAnalytics::setInBackground(bool inBackground) {
    if (inBackground == inBackground_) return;
    inBackground_ = inBackground;
    const auto now = clock_();
    if (inBackground) {
        backgroundSince_ = now;
        engagedBefore_ += std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(now - foregroundSince_, system_clock::duration::zero()));
        return;
    }
    foregroundSince_ = now;
    if (now - backgroundSince_ >= kSessionTimeout) {
        sessionId_ = toSeconds(now);
        engagedBefore_ = {};
    }
}

void MeasurementProtocolAnalytics::logEvent(std::string_view name, AnalyticsParameters parameters) {
    if (!collection_) return;
    if (std::string breach = measurementProtocolLimitBreach(name, parameters); !breach.empty()) {
        Log::error(fmt::format("analytics: event {} not queued: {}", name, breach));
        return;
    }
    const auto now = clock_();
    auto engaged = engagedBefore_;
    if (!inBackground_)
        engaged += std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(now - foregroundSince_, system_clock::duration::zero()));
    engagedBefore_ = {};
    foregroundSince_ = now;
    json params = json::object();
    for (auto& [key, value] : parameters)
        params[key] = std::move(value);
    params["session_id"] = sessionId_;
    // Reports show only events with engagement; an event at the very start still has some.
    params["engagement_time_msec"] = std::max<std::int64_t>(1, engaged.count());
    Statement insert(db_, "INSERT INTO events(queued_micros, name, params) VALUES(?, ?, ?)");
    if (!insert ||
        insert.bind(1, toMicros(now)).bind(2, std::string(name)).bind(3, params.dump()).step() !=
            SQLITE_DONE) {
        Log::error(fmt::format("analytics: event {} not queued: {}", name, sqlite3_errmsg(db_)));
        return;
    }
    ++queued_;
    dropOverBound();
}

void MeasurementProtocolAnalytics::dropOverBound() {
    if (queued_ <= options_.maxQueuedEvents) return;
    // Usually 1, as this runs after each insert: 2001 rows against a bound of 2000. It is more
    // when the queue on disk was filled under a larger bound.
    const std::int64_t excess = std::int64_t(queued_ - options_.maxQueuedEvents);
    Statement drop(db_,
                   "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?)");
    if (!drop || drop.bind(1, excess).step() != SQLITE_DONE) return;
    const auto removed = std::size_t(sqlite3_changes(db_));
    queued_ -= removed;
    dropped_ += removed;
    Log::info(
        fmt::format("analytics: queue full at {} events, dropped {} oldest ({} dropped so far)",
                    options_.maxQueuedEvents, removed, dropped_));
}

// Runs only when poll is about to upload, so old events may stay in the table while uploads are
// waiting or switched off.
void MeasurementProtocolAnalytics::dropExpired(system_clock::time_point now) {
    Statement drop(db_, "DELETE FROM events WHERE queued_micros < ?");
    if (!drop || drop.bind(1, toMicros(now - kMaxEventAge)).step() != SQLITE_DONE) return;
    const auto removed = std::size_t(sqlite3_changes(db_));
    if (removed == 0) return;
    // The min keeps the unsigned count from wrapping round below zero.
    queued_ -= std::min(queued_, removed);
    dropped_ += removed;
    Log::info(fmt::format("analytics: dropped {} events older than 72 hours ({} dropped so far)",
                          removed, dropped_));
}

std::vector<QueuedEvent> MeasurementProtocolAnalytics::oldest(std::size_t count) const {
    std::vector<QueuedEvent> events;
    Statement select(db_, "SELECT id, queued_micros, name, params FROM events ORDER BY id LIMIT ?");
    if (!select) return events;
    select.bind(1, std::int64_t(count));
    while (select.step() == SQLITE_ROW) {
        QueuedEvent event{select.integer(0), select.integer(1), select.text(2), {}, 0, 0,
                          select.text(3)};
        const json params = json::parse(event.parametersJson, nullptr, false);
        if (params.is_object())
            for (const auto& [key, value] : params.items()) {
                if (key == "session_id" && value.is_number_integer())
                    event.sessionId = value.get<std::int64_t>();
                else if (key == "engagement_time_msec" && value.is_number_integer())
                    event.engagementMsec = value.get<std::int64_t>();
                else
                    event.parameters.emplace_back(
                        key, value.is_string() ? value.get<std::string>() : value.dump());
            }
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<QueuedEvent> MeasurementProtocolAnalytics::queuedEvents() const {
    // The largest count that still fits the signed integer bound to LIMIT, in effect the whole
    // queue.
    return oldest(std::size_t(-1) >> 1);
}

void MeasurementProtocolAnalytics::poll() {
    // Rows stay in the table during an upload, so a second request would send the same events
    // again. Switching collection off also holds back events already queued, without deleting
    // them.
    if (inFlight_ || queued_ == 0 || settings_.analyticsBaseUrl.empty() || !collection_) return;
    const auto now = clock_();
    if (now < nextAttempt_) return;
    // Before the batch is read, so that no expired event gets into it.
    dropExpired(now);
    std::vector<QueuedEvent> batch = oldest(kMaxEventsPerRequest);
    if (batch.empty()) return;
    // With a span of 60 s and a first event at 100 s, events at 130 s go along and one at 160 s
    // starts the next batch. The cut is at the first event outside the span, so later ones wait as
    // well and the order is kept. batchSpan must be above zero: the first event then stays, and
    // upload reads it.
    const std::int64_t spanEnd =
        batch.front().queuedMicros +
        std::chrono::duration_cast<std::chrono::microseconds>(options_.batchSpan).count();
    batch.erase(
        std::find_if(batch.begin(), batch.end(),
                     [&](const QueuedEvent& event) { return event.queuedMicros >= spanEnd; }),
        batch.end());
    upload(std::move(batch));
}

void MeasurementProtocolAnalytics::upload(std::vector<QueuedEvent> batch) {
    json events = json::array();
    std::vector<std::int64_t> ids;
    for (QueuedEvent& event : batch) {
        json params = json::parse(event.parametersJson, nullptr, false);
        if (!params.is_object()) params = json::object();
        events.push_back({{"name", std::move(event.name)}, {"params", std::move(params)}});
        ids.push_back(event.id);
    }
    HttpRequest request;
    request.method = "POST";
    json body = {{"timestamp_micros", batch.front().queuedMicros}, {"events", std::move(events)}};
    if (!settings_.measurementId.empty()) {
        request.url =
            fmt::format("{}/mp/collect?measurement_id={}&api_secret={}", settings_.analyticsBaseUrl,
                        settings_.measurementId, settings_.apiSecret);
        body["client_id"] = clientId_;
    } else {
        request.url = fmt::format("{}/mp/collect?firebase_app_id={}&api_secret={}",
                                  settings_.analyticsBaseUrl, settings_.appId, settings_.apiSecret);
        body["app_instance_id"] = appInstanceId_;
    }
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.connectTimeout = settings_.connectTimeout;
    request.totalTimeout = settings_.totalTimeout;
    request.maxResponseBytes = settings_.maxReplyBytes;
    const std::string shownUrl = redactedUrl(request.url);
    inFlight_ = http_.send(std::move(request), [this, ids, shownUrl](const HttpResponse& response) {
        inFlight_ = 0;
        if (response.ok()) {
            onUploaded(ids, response);
            return;
        }
        ++failures_;
        const double base =
            double(options_.firstRetryDelay.count()) * double(1ull << std::min(failures_ - 1, 20));
        const double capped = std::min(base, double(options_.maxRetryDelay.count()));
        const double delay = std::uniform_real_distribution<double>(0.5, 1.0)(jitter_) * capped;
        nextAttempt_ = clock_() + std::chrono::milliseconds(std::int64_t(delay));
        Log::info(
            fmt::format("analytics: upload of {} events to {} failed: {}; next try in {:.1f} s",
                        ids.size(), shownUrl, response.error, delay / 1000.0));
    });
}

void MeasurementProtocolAnalytics::onUploaded(const std::vector<std::int64_t>& ids,
                                              const HttpResponse&) {
    // A success ends the back-off, so the next poll may send the following batch at once.
    failures_ = 0;
    nextAttempt_ = {};
    std::string error;
    // One transaction for the whole batch costs one synced commit instead of up to 25.
    exec("BEGIN", error);
    for (std::int64_t id : ids) {
        Statement remove(db_, "DELETE FROM events WHERE id = ?");
        // A row may already be gone, dropped by the queue bound while the upload ran. The change
        // count shows that, and queued_ is then not lowered a second time.
        if (remove && remove.bind(1, id).step() == SQLITE_DONE && sqlite3_changes(db_) > 0)
            queued_ -= std::min<std::size_t>(queued_, 1);
    }
    if (!exec("COMMIT", error))
        Log::error(fmt::format("analytics: sent events not removed from the queue: {}", error));
}

}  // namespace engine
