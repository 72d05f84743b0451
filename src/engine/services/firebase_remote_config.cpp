#include "engine/services/firebase_remote_config.h"

#include "engine/core/log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::system_clock;

namespace {

constexpr const char* kSdkVersion = "blastline-rest-1";

std::int64_t toSeconds(system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}
system_clock::time_point fromSeconds(std::int64_t seconds) {
    return system_clock::time_point(std::chrono::seconds(seconds));
}

// A new Firebase installation id: 17 random bytes, the first four bits 0111, as 22 characters
// of URL-safe base64.
std::string newFid() {
    std::random_device source;
    unsigned char bytes[17];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(source());
    bytes[0] = static_cast<unsigned char>(0x70 | (bytes[0] & 0x0f));
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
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

// Null when the file is absent; a damaged file is reported and treated as absent.
std::optional<json> readState(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    json value = json::parse(text.str(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        Log::error(fmt::format("remote config: {} is damaged; starting without it", file.string()));
        return std::nullopt;
    }
    return value;
}

// Written beside and renamed into place, so a kill mid-write keeps the previous state.
void writeState(const fs::path& file, const json& value) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = fs::path(file) += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << value.dump();
        out.flush();
        if (!out) {
            Log::error(fmt::format("remote config: cannot write {}", temp.string()));
            return;
        }
    }
    fs::rename(temp, file, ec);
    if (ec)
        Log::error(fmt::format("remote config: cannot write {}: {}", file.string(), ec.message()));
}

}  // namespace

std::string formatUtcTime(system_clock::time_point time) {
    const std::time_t seconds = system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

FirebaseRemoteConfig::FirebaseRemoteConfig(HttpClient& http, ServiceSettings settings,
                                           const fs::path& dataDir, Clock clock)
    : http_(http),
      settings_(std::move(settings)),
      stateDir_(dataDir / "remote_config"),
      clock_(std::move(clock)) {
    loadState();
}

FirebaseRemoteConfig::~FirebaseRemoteConfig() {
    if (inFlight_) http_.cancel(inFlight_);
}

void FirebaseRemoteConfig::setDefaults(std::map<std::string, ConfigDefault> defaults) {
    defaults_.clear();
    for (auto& [key, value] : defaults)
        defaults_[key] = std::holds_alternative<std::int32_t>(value)
                             ? std::to_string(std::get<std::int32_t>(value))
                             : std::get<std::string>(std::move(value));
}

void FirebaseRemoteConfig::activate() {
    if (fetched_) activated_ = std::move(*fetched_);
    fetched_.reset();
}

std::optional<std::string> FirebaseRemoteConfig::value(std::string_view key) const {
    const std::string name(key);
    if (auto it = activated_.find(name); it != activated_.end()) return it->second;
    if (auto it = defaults_.find(name); it != defaults_.end()) return it->second;
    return std::nullopt;
}

void FirebaseRemoteConfig::loadState() {
    if (auto state = readState(stateDir_ / "fetch_state.json")) {
        info_.throttledEndTime = fromSeconds(state->value("throttledUntil", std::int64_t{0}));
        info_.fetchTime = fromSeconds(state->value("lastFetchTime", std::int64_t{0}));
    }
    if (auto stored = readState(stateDir_ / "installation.json")) {
        const auto text = [&](const char* key) { return stored->value(key, std::string()); };
        StoredInstallation installation;
        installation.installation.fid = text("fid");
        installation.installation.refreshToken = text("refreshToken");
        installation.installation.authToken.token = text("authToken");
        installation.tokenExpiresAt =
            fromSeconds(stored->value("authTokenExpiresAt", std::int64_t{0}));
        // An installation of another project is no use here.
        if (!installation.installation.fid.empty() &&
            !installation.installation.refreshToken.empty() &&
            text("projectId") == settings_.projectId && text("appId") == settings_.appId)
            installation_ = std::move(installation);
    }
}

void FirebaseRemoteConfig::saveState() {
    writeState(stateDir_ / "fetch_state.json",
               json{{"throttledUntil", toSeconds(info_.throttledEndTime)},
                    {"lastFetchTime", toSeconds(info_.fetchTime)}});
}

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

HttpRequest FirebaseRemoteConfig::request(std::string url, std::string body) const {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.connectTimeout = settings_.connectTimeout;
    request.totalTimeout = settings_.totalTimeout;
    request.maxResponseBytes = settings_.maxReplyBytes;
    request.localFilesRoot = settings_.localFilesRoot;
    return request;
}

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
        endedWithoutRequest_ = FetchTaskStatus::Faulted;
        return;
    }
    if (settings_.configBaseUrl.starts_with("file://")) {
        requestFetch(nullptr);
        return;
    }
    withInstallation(
        [this](const StoredInstallation& installation) { requestFetch(&installation); });
}

void FirebaseRemoteConfig::poll() {
    if (!endedWithoutRequest_) return;
    const FetchTaskStatus status = *endedWithoutRequest_;
    endedWithoutRequest_.reset();
    if (auto done = std::exchange(onDone_, nullptr)) done(status);
}

void FirebaseRemoteConfig::withInstallation(std::function<void(const StoredInstallation&)> then) {
    if (!installation_) {
        registerInstallation(std::move(then));
        return;
    }
    if (clock_() + kTokenRenewalMargin >= installation_->tokenExpiresAt) {
        renewToken(std::move(then));
        return;
    }
    then(*installation_);
}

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
        installation_ = StoredInstallation{*parsed.installation,
                                           clock_() + parsed.installation->authToken.expiresIn};
        saveInstallation();
        Log::info("remote config: installation registered");
        then(*installation_);
    });
}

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
        saveInstallation();
        Log::info("remote config: installation token renewed");
        then(*installation_);
    });
}

void FirebaseRemoteConfig::requestFetch(const StoredInstallation* installation) {
    std::string url = settings_.configBaseUrl;
    json body = {{"appId", settings_.appId},
                 {"appVersion", settings_.appVersion},
                 {"languageCode", settings_.languageCode},
                 {"timeZone", settings_.timeZone},
                 {"platformVersion", "linux"},
                 {"sdkVersion", kSdkVersion}};
    if (installation) {
        url = fmt::format("{}/v1/projects/{}/namespaces/firebase:fetch?key={}",
                          settings_.configBaseUrl, settings_.projectId, settings_.apiKey);
        body["appInstanceId"] = installation->installation.fid;
        body["appInstanceIdToken"] = installation->installation.authToken.token;
    }
    inFlight_ = http_.send(request(url, body.dump()), [this, url](const HttpResponse& response) {
        inFlight_ = 0;
        if (response.kind == HttpResultKind::ProtocolError && response.status == 429) {
            const auto now = clock_();
            info_.throttledEndTime = retryAfterTime(response.header("retry-after"), now)
                                         .value_or(now + kDefaultThrottle);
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
        fetched_ = std::move(parsed.reply->entries);
        info_.fetchTime = clock_();
        saveState();
        finish(FetchTaskStatus::Completed, FetchFailureReason::None);
    });
}

void FirebaseRemoteConfig::fail(const std::string& what) {
    Log::error("remote config: " + what);
    finish(FetchTaskStatus::Faulted, FetchFailureReason::Error);
}

void FirebaseRemoteConfig::finish(FetchTaskStatus status, FetchFailureReason reason) {
    info_.lastFetchStatus =
        status == FetchTaskStatus::Completed ? LastFetchStatus::Success : LastFetchStatus::Failure;
    info_.lastFetchFailureReason = reason;
    if (auto done = std::exchange(onDone_, nullptr)) done(status);
}

}  // namespace engine
