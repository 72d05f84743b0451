/*
 * Fetches config values over HTTP and keeps them in layers: defaults, activated values that
 * override them, and a fetched set that waits for activate(). A fetch runs as a chain of
 * callbacks: withInstallation() registers or renews when needed, requestFetch() asks for the
 * values, and finish() records the outcome and reports it. A fetch stopped by throttling makes no
 * request and is reported by poll(), so poll() must be called regularly. Throttle, fetch time and
 * installation survive restarts in two files under stateDir_; the fetched values themselves are
 * not stored.
 */
#include "engine/services/firebase_remote_config.h"

#include "engine/core/log.h"
#include "engine/services/remote_config_request.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::system_clock;

namespace {

constexpr const char* kSdkVersion = "blastline-rest-1";

// Whole seconds since the epoch, the unit of the times in the state files. The fraction is cut, so
// a time read back can be up to a second earlier than the one saved.
std::int64_t toSeconds(system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}
system_clock::time_point fromSeconds(std::int64_t seconds) {
    return system_clock::time_point(std::chrono::seconds(seconds));
}

// A new Firebase installation id: 17 random bytes, the first four bits 0111, as 22 characters
// of URL-safe base64.
std::string newFid() {
    // The 17 bytes are 136 bits: 22 characters take 132 of them and the last 4 go into a 23rd,
    // which the final substr drops. The fixed bits 0111 make the first character one of c, d, e or
    // f (values 28 to 31).
    std::random_device source;
    unsigned char bytes[17];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(source());
    bytes[0] = static_cast<unsigned char>(0x70 | (bytes[0] & 0x0f));
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // At most 4 bits are left over between bytes, so no more than 12 are in use at a time. Older
    // ones run off the top of the unsigned buffer harmlessly.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            out += alphabet[(buffer >> (bits - 6)) & 0x3f];
            bits -= 6;
        }
    }
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3f];
    return out.substr(0, 22);
}

void reportDamaged(const fs::path& file) {
    Log::error(fmt::format("remote config: {} is damaged; starting without it", file.string()));
}

// Null when the file is absent; a file that is not a JSON object is reported and treated as
// absent.
std::optional<json> readState(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened passes without a log line, since a first run has none yet.
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad text (an empty file too) comes back as a discarded value,
    // which the next test catches.
    json value = json::parse(text.str(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        reportDamaged(file);
        return std::nullopt;
    }
    return value;
}

// The state files' fields, read so that a value of the wrong type or beyond what the clock can
// count (a damaged disk, a hand edit) gives null instead of throwing or overflowing. An absent
// field reads as the epoch or the empty text, as before it was first written.
std::optional<system_clock::time_point> storedTime(const json& state, const char* key) {
    const auto field = state.find(key);
    if (field == state.end()) return system_clock::time_point{};
    if (!field->is_number_integer()) return std::nullopt;
    const std::int64_t limit = toSeconds(system_clock::time_point::max());
    // Tested as unsigned before the signed read below: 18446744073709551615 would turn into -1
    // there and pass for a time just before the epoch.
    if (field->is_number_unsigned() && field->get<std::uint64_t>() > std::uint64_t(limit))
        return std::nullopt;
    const std::int64_t seconds = field->get<std::int64_t>();
    if (seconds > limit || seconds < toSeconds(system_clock::time_point::min()))
        return std::nullopt;
    return fromSeconds(seconds);
}
std::optional<std::string> storedText(const json& state, const char* key) {
    const auto field = state.find(key);
    if (field == state.end()) return std::string();
    if (!field->is_string()) return std::nullopt;
    return field->get<std::string>();
}

// Written beside and renamed into place, so a kill mid-write keeps the previous state.
void writeState(const fs::path& file, const json& value) {
    // The error is not looked at here: if the directory is missing, opening the temporary file
    // fails and that is logged.
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // In the same directory as the target, so the rename stays within one file system and swaps
    // the file in one step.
    const fs::path temp = fs::path(file) += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << value.dump();
        // Flushed before the test, so that a full disk shows up here and not in the destructor,
        // where it would go unnoticed. The early return leaves the previous state file in place.
        // The block closes the stream before the rename.
        out.flush();
        if (!out) {
            Log::error(fmt::format("remote config: cannot write {}: {}", temp.string(),
                                   std::strerror(errno)));
            return;
        }
    }
    fs::rename(temp, file, ec);
    if (ec)
        Log::error(fmt::format("remote config: cannot write {}: {}", file.string(), ec.message()));
}

}  // namespace

// UTC to the second, whatever the local time zone: the epoch gives 1970-01-01T00:00:00Z.
std::string formatUtcTime(system_clock::time_point time) {
    const std::time_t seconds = system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// client_ starts from what the system reports, and each non-empty setting then overrides its
// field. loadState() comes last because it uses the settings, the directory and the clock.
FirebaseRemoteConfig::FirebaseRemoteConfig(HttpClient& http, ServiceSettings settings,
                                           const fs::path& dataDir, Clock clock)
    : http_(http),
      settings_(std::move(settings)),
      stateDir_(dataDir / "remote_config"),
      clock_(std::move(clock)),
      client_(systemFetchFields()) {
    client_.appId = settings_.appId;
    client_.packageName =
        settings_.androidPackage.empty() ? settings_.applicationId : settings_.androidPackage;
    client_.sdkVersion = kSdkVersion;
    if (!settings_.appVersion.empty()) client_.appVersion = settings_.appVersion;
    if (!settings_.languageCode.empty()) client_.languageCode = settings_.languageCode;
    if (!settings_.timeZone.empty()) client_.timeZone = settings_.timeZone;
    loadState();
}

// The reply callbacks capture `this`, so a request still under way must not outlive the object.
FirebaseRemoteConfig::~FirebaseRemoteConfig() {
    if (inFlight_) http_.cancel(inFlight_);
}

// Replaces the whole set. Numbers are kept as decimal text, 30 as "30", so value() has a single
// type to return for defaults and fetched values alike.
void FirebaseRemoteConfig::setDefaults(std::map<std::string, ConfigDefault> defaults) {
    defaults_.clear();
    for (auto& [key, value] : defaults)
        defaults_[key] = std::holds_alternative<std::int32_t>(value)
                             ? std::to_string(std::get<std::int32_t>(value))
                             : std::get<std::string>(std::move(value));
}

// The fetched set replaces the activated one whole: a key missing from it falls back to its
// default. The reset makes a second call without a new fetch do nothing, because the moved-from
// map must not be activated.
void FirebaseRemoteConfig::activate() {
    if (fetched_) activated_ = std::move(*fetched_);
    fetched_.reset();
}

// Activated values win over defaults; null means that neither has the key. Values fetched but not
// yet activated are not seen here.
std::optional<std::string> FirebaseRemoteConfig::value(std::string_view key) const {
    const std::string name(key);
    if (auto it = activated_.find(name); it != activated_.end()) return it->second;
    if (auto it = defaults_.find(name); it != defaults_.end()) return it->second;
    return std::nullopt;
}

// Each file is judged on its own: a damaged one leaves its part of the state as it was, and the
// other is still used.
void FirebaseRemoteConfig::loadState() {
    const fs::path fetchFile = stateDir_ / "fetch_state.json";
    if (auto state = readState(fetchFile)) {
        const auto throttledUntil = storedTime(*state, "throttledUntil");
        const auto fetchTime = storedTime(*state, "lastFetchTime");
        // One bad field discards both, so a throttle is not taken from a file whose other half is
        // damaged.
        if (!throttledUntil || !fetchTime) {
            reportDamaged(fetchFile);
        } else {
            info_.fetchTime = *fetchTime;
            // Written by a build that took any Retry-After at its word: no server may switch
            // fetching off for longer than the clamp.
            if (*throttledUntil > clock_() + kMaxThrottle)
                Log::info(fmt::format(
                    "remote config: the stored throttle until {} is beyond the longest one "
                    "allowed; ignored",
                    formatUtcTime(*throttledUntil)));
            else
                info_.throttledEndTime = *throttledUntil;
        }
    }
    const fs::path installationFile = stateDir_ / "installation.json";
    if (auto stored = readState(installationFile)) {
        const auto projectId = storedText(*stored, "projectId");
        const auto appId = storedText(*stored, "appId");
        const auto fid = storedText(*stored, "fid");
        const auto refreshToken = storedText(*stored, "refreshToken");
        const auto authToken = storedText(*stored, "authToken");
        const auto expiresAt = storedTime(*stored, "authTokenExpiresAt");
        // All six fields must be readable. Otherwise installation_ stays empty and the next fetch
        // that needs an installation registers a new one, overwriting this file.
        if (!projectId || !appId || !fid || !refreshToken || !authToken || !expiresAt) {
            reportDamaged(installationFile);
            return;
        }
        // An installation of another project is no use here.
        if (fid->empty() || refreshToken->empty() || *projectId != settings_.projectId ||
            *appId != settings_.appId)
            return;
        // The token may have expired while the app was closed. It is loaded all the same, as
        // withInstallation() checks the expiry before use and the refresh token can get a new one.
        StoredInstallation installation;
        installation.installation.fid = *fid;
        installation.installation.refreshToken = *refreshToken;
        installation.installation.authToken.token = *authToken;
        installation.tokenExpiresAt = *expiresAt;
        installation_ = std::move(installation);
    }
}

// Called after a throttling reply and after a successful fetch, the two events that change these
// times. Other failures leave the file alone.
void FirebaseRemoteConfig::saveState() {
    writeState(stateDir_ / "fetch_state.json",
               json{{"throttledUntil", toSeconds(info_.throttledEndTime)},
                    {"lastFetchTime", toSeconds(info_.fetchTime)}});
}

// Needs installation_ to be set. The project and app ids are stored with it so that loadState()
// can tell whether it belongs to the current settings.
void FirebaseRemoteConfig::saveInstallation() {
    const StoredInstallation& stored = *installation_;
    writeState(stateDir_ / "installation.json",
               json{{"projectId", settings_.projectId},
                    {"appId", settings_.appId},
                    {"fid", stored.installation.fid},
                    {"refreshToken", stored.installation.refreshToken},
                    {"authToken", stored.installation.authToken.token},
                    {"authTokenExpiresAt", toSeconds(stored.tokenExpiresAt)}});
}

namespace {
// A page fetches the way the Remote Config JS SDK does: snake_case fields, the installation's
// token in the body only, no platform fields, and If-None-Match. Every request of a page is
// cross-origin, and the service's CORS allow-list admits the headers of that form.
#ifdef __EMSCRIPTEN__
constexpr bool kBrowserForm = true;
#else
constexpr bool kBrowserForm = false;
#endif
}  // namespace

// The part common to registration, renewal and fetch: a JSON POST with the configured time and
// size limits. Callers add their own key, authorization or cache headers afterwards.
HttpRequest FirebaseRemoteConfig::request(std::string url, std::string body) const {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    // What an API key restricted to the Android app is checked against; a page sends none of
    // them (the service's CORS allow-list does not name them).
    if (!kBrowserForm && !settings_.androidPackage.empty())
        request.headers.emplace_back("X-Android-Package", settings_.androidPackage);
    if (!kBrowserForm && !settings_.androidCertificate.empty())
        request.headers.emplace_back("X-Android-Cert", settings_.androidCertificate);
    request.connectTimeout = settings_.connectTimeout;
    request.totalTimeout = settings_.totalTimeout;
    request.maxResponseBytes = settings_.maxReplyBytes;
    request.localFilesRoot = settings_.localFilesRoot;
    return request;
}

// Starts a fetch and returns. A non-empty onDone_ marks one as running, and a second caller is
// told Faulted at once without disturbing the first. Status and failure reason are in info_ by the
// time the callback of an accepted fetch runs.
void FirebaseRemoteConfig::fetch(std::function<void(FetchTaskStatus)> onDone) {
    if (onDone_) {
        // One fetch at a time; the running one reports for both would hide the second caller.
        Log::error("remote config: a fetch is already running");
        if (onDone) onDone(FetchTaskStatus::Faulted);
        return;
    }
    onDone_ = std::move(onDone);
    info_.lastFetchStatus = LastFetchStatus::Pending;
    const auto now = clock_();
    if (now < info_.throttledEndTime) {
        Log::info(fmt::format("remote config: throttled until {}; no request made",
                              formatUtcTime(info_.throttledEndTime)));
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = FetchFailureReason::Throttled;
        // Left for poll() to report, so the caller's callback does not run inside its own fetch()
        // call.
        endedWithoutRequest_ = FetchTaskStatus::Faulted;
        return;
    }
    // A local file needs no installation or token, so the chain goes straight to the request.
    if (settings_.configBaseUrl.starts_with("file://")) {
        requestFetch(nullptr);
        return;
    }
    withInstallation(
        [this](const StoredInstallation& installation) { requestFetch(&installation); });
}

// Reports a fetch that ended without a request. The stored status is cleared before the callback
// runs, so a new fetch() made from it can leave a status of its own.
void FirebaseRemoteConfig::poll() {
    if (!endedWithoutRequest_) return;
    const FetchTaskStatus status = *endedWithoutRequest_;
    endedWithoutRequest_.reset();
    if (auto done = std::exchange(onDone_, nullptr)) done(status);
}

// Calls `then` with an installation whose token is good for longer than the renewal margin: at
// once if there is one, else after a registration or renewal. When either fails, `then` is not
// called and fail() ends the fetch.
void FirebaseRemoteConfig::withInstallation(std::function<void(const StoredInstallation&)> then) {
    if (!installation_) {
        registerInstallation(std::move(then));
        return;
    }
    // The margin keeps a token from running out while the fetch that carries it is under way. A
    // token with exactly the margin left is renewed too.
    if (clock_() + kTokenRenewalMargin >= installation_->tokenExpiresAt) {
        renewToken(std::move(then));
        return;
    }
    then(*installation_);
}

// Registers under a new random id. The reply brings the installation with its first token, so no
// renewal follows before the fetch.
void FirebaseRemoteConfig::registerInstallation(
    std::function<void(const StoredInstallation&)> then) {
    const std::string url = fmt::format("{}/v1/projects/{}/installations",
                                        settings_.installationsBaseUrl, settings_.projectId);
    HttpRequest registration = request(url, json{{"fid", newFid()},
                                                 {"appId", settings_.appId},
                                                 {"authVersion", "FIS_v2"},
                                                 {"sdkVersion", kSdkVersion}}
                                                .dump());
    registration.headers.emplace_back("x-goog-api-key", settings_.apiKey);
    inFlight_ = http_.send(std::move(registration), [this, url,
                                                     then](const HttpResponse& response) {
        // Cleared before anything else: `then` sends the next request and stores its id here, and
        // clearing afterwards would lose that id and with it the destructor's cancel.
        inFlight_ = 0;
        if (!response.ok()) {
            fail(fmt::format("installation at {} failed: {}", redactedUrl(url), response.error));
            return;
        }
        auto parsed = parseInstallationReply(response.body);
        if (!parsed.installation) {
            fail(fmt::format("installation reply from {} rejected: {}", redactedUrl(url),
                             parsed.error));
            return;
        }
        // The reply gives a lifetime, which is turned into a point in time on this clock so that
        // it can be compared later and after a restart.
        installation_ = StoredInstallation{*parsed.installation,
                                           clock_() + parsed.installation->authToken.expiresIn};
        saveInstallation();
        Log::info("remote config: installation registered");
        then(*installation_);
    });
}

// Needs installation_ to be set. The refresh token authorises the request, and only the
// short-lived auth token is replaced; the installation id stays.
void FirebaseRemoteConfig::renewToken(std::function<void(const StoredInstallation&)> then) {
    const std::string url = fmt::format("{}/v1/projects/{}/installations/{}/authTokens:generate",
                                        settings_.installationsBaseUrl, settings_.projectId,
                                        installation_->installation.fid);
    HttpRequest renewal = request(
        url,
        json{{"installation", {{"sdkVersion", kSdkVersion}, {"appId", settings_.appId}}}}.dump());
    renewal.headers.emplace_back("x-goog-api-key", settings_.apiKey);
    renewal.headers.emplace_back("Authorization",
                                 "FIS_v2 " + installation_->installation.refreshToken);
    inFlight_ = http_.send(std::move(renewal), [this, url, then](const HttpResponse& response) {
        inFlight_ = 0;
        if (!response.ok()) {
            // The server no longer knows this installation: register anew on the next run.
            if (response.status == 401 || response.status == 404) {
                // Memory and file are both cleared. This fetch still fails, but the next one finds
                // no installation and registers. Other errors keep the installation, since a
                // network failure says nothing about it.
                installation_.reset();
                std::error_code ec;
                fs::remove(stateDir_ / "installation.json", ec);
            }
            fail(fmt::format("token renewal at {} failed: {}", redactedUrl(url), response.error));
            return;
        }
        auto parsed = parseAuthTokenReply(response.body);
        if (!parsed.token) {
            fail(fmt::format("token reply from {} rejected: {}", redactedUrl(url), parsed.error));
            return;
        }
        installation_->installation.authToken = *parsed.token;
        installation_->tokenExpiresAt = clock_() + parsed.token->expiresIn;
        // Saved before going on, so the new token is kept even if the fetch itself fails.
        saveInstallation();
        Log::info("remote config: installation token renewed");
        then(*installation_);
    });
}

// A null `installation` means a local file: the base URL is used as it stands and no id or token
// is filled in. The fields are a copy, so the token does not stay in client_.
void FirebaseRemoteConfig::requestFetch(const StoredInstallation* installation) {
    std::string url = settings_.configBaseUrl;
    FetchRequestFields fields = client_;
    if (installation) {
        url = fmt::format("{}/v1/projects/{}/namespaces/firebase:fetch?key={}",
                          settings_.configBaseUrl, settings_.projectId, settings_.apiKey);
        fields.appInstanceId = installation->installation.fid;
        fields.appInstanceIdToken = installation->installation.authToken.token;
    }
    const std::string body =
        (kBrowserForm ? browserFetchBody(fields) : androidFetchBody(fields)).dump();
    HttpRequest fetch = request(url, body);
    if (kBrowserForm) fetch.headers.emplace_back("If-None-Match", "*");
    inFlight_ = http_.send(std::move(fetch), [this, url](const HttpResponse& response) {
        inFlight_ = 0;
        // Handled before the general error test because a 429 also sets the time before which
        // fetch() makes no request.
        if (response.kind == HttpResultKind::ProtocolError && response.status == 429) {
            const auto now = clock_();
            // Without a usable Retry-After the default wait applies, and the clamp covers both
            // cases. A wait longer than kMaxThrottle is cut to it, which also lets the saved time
            // pass the check in loadState() after a restart.
            info_.throttledEndTime = std::min(retryAfterTime(response.header("retry-after"), now)
                                                  .value_or(now + kDefaultThrottle),
                                              now + kMaxThrottle);
            saveState();
            Log::info(fmt::format("remote config: fetch from {} throttled until {}",
                                  redactedUrl(url), formatUtcTime(info_.throttledEndTime)));
            finish(FetchTaskStatus::Faulted, FetchFailureReason::Throttled);
            return;
        }
        if (!response.ok()) {
            fail(fmt::format("fetch from {} failed: {}", redactedUrl(url), response.error));
            return;
        }
        auto parsed = parseFetchReply(response.body);
        if (!parsed.reply) {
            fail(fmt::format("fetch reply from {} rejected: {}", redactedUrl(url), parsed.error));
            return;
        }
        switch (parsed.reply->state) {
            case FetchReply::State::Unspecified:
                // The SDKs treat it as a server error.
                fail(
                    fmt::format("fetch from {} answered the state INSTANCE_STATE_UNSPECIFIED; "
                                "the fetch counts as failed",
                                redactedUrl(url)));
                return;
            case FetchReply::State::NoChange:
                break;  // the values in use stay
            case FetchReply::State::Update:
            case FetchReply::State::NoTemplate:
            case FetchReply::State::EmptyConfig:
                // Only set aside: value() answers as before until activate(). If the entries are
                // empty, activating them clears the earlier values and the defaults show through.
                fetched_ = std::move(parsed.reply->entries);
                break;
        }
        // A NoChange reply gets here too and counts as a success with a new fetch time. Failed and
        // throttled fetches keep the old one.
        info_.fetchTime = clock_();
        saveState();
        finish(FetchTaskStatus::Completed, FetchFailureReason::None);
    });
}

// The end of the chain for all errors but throttling. It sets no waiting time, so the caller may
// fetch again at once.
void FirebaseRemoteConfig::fail(const std::string& what) {
    Log::error("remote config: " + what);
    finish(FetchTaskStatus::Faulted, FetchFailureReason::Error);
}

void FirebaseRemoteConfig::finish(FetchTaskStatus status, FetchFailureReason reason) {
    info_.lastFetchStatus =
        status == FetchTaskStatus::Completed ? LastFetchStatus::Success : LastFetchStatus::Failure;
    info_.lastFetchFailureReason = reason;
    // onDone_ is emptied before the call, so the callback can start another fetch without being
    // refused as already running.
    if (auto done = std::exchange(onDone_, nullptr)) done(status);
}

}  // namespace engine
