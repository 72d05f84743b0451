#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

// What a Remote Config fetch tells the server about this client: the values template
// conditions match on (app version and build, language, country, time zone, platform version)
// and who asks. Filled once from the build and the system; the body forms below lay it out as
// each SDK does, so another form (the browser's JS SDK) is one more function.
struct FetchRequestFields {
    std::string appInstanceId;       // the installation's FID
    std::string appInstanceIdToken;  // its auth token
    std::string appId;
    std::string packageName;
    std::string sdkVersion;
    std::string appVersion;       // the build's version name, "0.1.0"
    std::string appBuild;         // the build's version code, "100"
    std::string languageCode;     // BCP-47, "de-DE"
    std::string countryCode;      // ISO 3166, "DE"
    std::string timeZone;         // IANA, "Europe/Berlin"
    std::string platformVersion;  // the operating system's version
};

// The client values this build and system give: version and build from the build; language
// and country from the locale (LC_ALL, LC_MESSAGES, LANG; "en-US" when none names one); the
// IANA time zone from TZ, /etc/timezone or /etc/localtime ("UTC" when none names one); the
// platform version from /etc/os-release (VERSION_ID), else the kernel release.
FetchRequestFields systemFetchFields();

// The Android REST client's body (camelCase, every field).
nlohmann::json androidFetchBody(const FetchRequestFields& fields);
// The browser's JS SDK body (snake_case; no package, version, country, time zone or platform).
nlohmann::json browserFetchBody(const FetchRequestFields& fields);

// Pieces of systemFetchFields, for tests: "de_DE.UTF-8" gives "de-DE" and "DE"; "C", "POSIX"
// and empty give nothing (false).
bool localeFromPosix(const std::string& posix, std::string& languageCode, std::string& countryCode);
// "Europe/Berlin" from a TZ value (":Europe/Berlin") or a zoneinfo path; empty when it names no
// IANA zone.
std::string ianaZoneFrom(const std::string& text);

}  // namespace engine
