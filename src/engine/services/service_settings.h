#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Where and as whom the remote-configuration and analytics clients talk to their back end
// (content/settings/services.json). The api key and the api secret are secrets: they travel in
// requests but are never written to the log.
struct ServiceSettings {
    std::string projectId;
    std::string apiKey;     // Firebase Web API key
    std::string appId;      // Firebase app id ("1:123:android:abc")
    std::string apiSecret;  // Measurement Protocol api secret of the data stream
    // A GA4 web data stream's measurement id ("G-..."): events go to it with a client_id. Empty:
    // the app stream of appId with an app_instance_id, which GA4 accepts only from an
    // installation its Firebase Analytics SDK has already used (a phone build that ships it).
    std::string measurementId;
    // Override what the fetch reports of the build and the system; empty: as they are.
    std::string appVersion;
    std::string languageCode;
    std::string timeZone;
    // For an API key restricted to the Android app: the X-Android-Package and X-Android-Cert
    // headers the Android REST clients send (the package name and the SHA-1 of the signing
    // certificate, upper-case hexadecimal without colons). Empty: not sent.
    std::string androidPackage;
    std::string androidCertificate;
    // The running app's identifier (not from the file): the fetch's packageName.
    std::string applicationId;
    // Bases without a trailing slash. A file:// config base is the fetch reply itself (used
    // without installation); an empty analytics base means no endpoint: events stay queued.
    std::string installationsBaseUrl;
    std::string configBaseUrl;
    std::string analyticsBaseUrl;
    // The only folder a file:// base is read from (the content directory).
    std::filesystem::path localFilesRoot;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
    std::size_t maxReplyBytes = 1 << 20;
    std::size_t maxQueuedEvents = 2000;
};

struct ServiceSettingsLoad {
    enum class Problem { None, Missing, Invalid };
    std::optional<ServiceSettings> settings;
    Problem problem = Problem::None;
    std::string error;  // names the file, the JSON path and what is wrong
};

// Reads settings/services.json of the content directory; "{content}" in a base URL becomes the
// content directory's absolute path.
ServiceSettingsLoad loadServiceSettings(const std::filesystem::path& contentDir);

// The same text as a settings file (for tests and for error positions); `name` labels errors.
ServiceSettingsLoad parseServiceSettings(std::string_view text, std::string_view name,
                                         const std::filesystem::path& contentDir);

// The JSON Schema of services.json.
nlohmann::json serviceSettingsSchema();

// `url` with the values of its secret query parameters (key, api_secret) replaced, for logs.
std::string redactedUrl(std::string_view url);

}  // namespace engine
