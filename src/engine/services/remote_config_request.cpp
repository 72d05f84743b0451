/*
 * Collects the client values that a configuration fetch reports and lays them out as JSON in two
 * naming styles. systemFetchFields fills one plain struct from build constants, environment
 * variables and files under /etc, and moves on to the next source or a fixed default when one
 * gives nothing usable. It leaves the instance id, token, app id, package name and SDK version
 * empty, so the caller must set those before building a body. The two body functions only read the
 * struct, so any field can still be overridden in between.
 */
#include "engine/services/remote_config_request.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

// The outputs are written only on success, so a caller's defaults survive a false return. Codeset
// and modifier are dropped: "sr_RS@latin" gives "sr-RS" and "RS".
bool localeFromPosix(const std::string& posix, std::string& languageCode,
                     std::string& countryCode) {
    // language[_territory][.codeset][@modifier]
    const std::string name = posix.substr(0, posix.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return false;
    const std::size_t underscore = name.find('_');
    std::string language = name.substr(0, underscore);
    // Without the npos test, npos + 1 would wrap to 0 and a bare "de" would also become its own
    // country.
    std::string country = underscore == std::string::npos ? "" : name.substr(underscore + 1);
    // An empty text passes, which lets a name without a territory through; the language's length
    // is tested separately.
    const auto letters = [](const std::string& text) {
        for (char c : text)
            if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        return true;
    };
    if (language.size() < 2 || language.size() > 3 || !letters(language) || !letters(country))
        return false;
    for (char& c : language)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : country)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    languageCode = country.empty() ? language : language + "-" + country;
    countryCode = country;
    return true;
}

std::string ianaZoneFrom(const std::string& text) {
    std::string zone = text;
    if (zone.starts_with(':')) zone.erase(0, 1);
    // The 9 is the length of "zoneinfo/". Cutting here, before the test for "..", lets a relative
    // link target such as "../usr/share/zoneinfo/Europe/Berlin" through as "Europe/Berlin".
    if (const std::size_t at = zone.find("zoneinfo/"); at != std::string::npos)
        zone.erase(0, at + 9);
    while (!zone.empty() && std::isspace(static_cast<unsigned char>(zone.back())))
        zone.pop_back();
    // An IANA name: "UTC" or "Area/Location", letters, digits, "_", "-", "+" and "/".
    if (zone.empty() || zone.starts_with('/') || zone.find("..") != std::string::npos) return {};
    for (char c : zone)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' &&
            c != '+')
            return {};
    return zone;
}

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A file that cannot be opened gives an empty line, which ianaZoneFrom turns into "no zone".
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string systemTimeZone() {
    if (std::string zone = ianaZoneFrom(environment("TZ")); !zone.empty()) return zone;
    if (std::string zone = ianaZoneFrom(firstLine("/etc/timezone")); !zone.empty()) return zone;
    std::error_code ec;
    // With the error code this does not throw when /etc/localtime is absent or a regular file; the
    // result is then "UTC".
    const fs::path target = fs::read_symlink("/etc/localtime", ec);
    if (!ec)
        if (std::string zone = ianaZoneFrom(target.string()); !zone.empty()) return zone;
    return "UTC";
}

std::string systemPlatformVersion() {
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);) {
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string value = line.substr(11);
        // The size test keeps a lone quote, which is both front and back, from being taken as a
        // pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    utsname names{};
    return uname(&names) == 0 ? names.release : "";
}

}  // namespace

FetchRequestFields systemFetchFields() {
    FetchRequestFields fields;
    fields.appVersion = BLASTLINE_VERSION;
    fields.appBuild = BLASTLINE_BUILD_NUMBER;
    fields.languageCode = "en-US";
    fields.countryCode = "US";
    // The order is the precedence, and an empty variable counts as unset. With LC_ALL=C and
    // LANG=de_DE.UTF-8 the defaults stay, because LANG is not reached.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = environment(variable);
        if (value.empty()) continue;
        // The first variable set decides, as for the C library; "C" means no language named.
        if (std::string language, country; localeFromPosix(value, language, country)) {
            // Both fields change together: LANG=eo gives "eo" and an empty country, not "eo" with
            // the default "US".
            fields.languageCode = language;
            fields.countryCode = country;
        }
        break;
    }
    fields.timeZone = systemTimeZone();
    fields.platformVersion = systemPlatformVersion();
    return fields;
}

nlohmann::json androidFetchBody(const FetchRequestFields& fields) {
    // The JSON library builds an object because each element is a pair led by a string; one
    // element of another shape would make the whole body an array.
    return {{"appInstanceId", fields.appInstanceId},
            {"appInstanceIdToken", fields.appInstanceIdToken},
            {"appId", fields.appId},
            {"packageName", fields.packageName},
            {"sdkVersion", fields.sdkVersion},
            {"appVersion", fields.appVersion},
            {"appBuild", fields.appBuild},
            {"languageCode", fields.languageCode},
            {"countryCode", fields.countryCode},
            {"timeZone", fields.timeZone},
            {"platformVersion", fields.platformVersion},
            {"analyticsUserProperties", nlohmann::json::object()}};
}

nlohmann::json browserFetchBody(const FetchRequestFields& fields) {
    return {{"sdk_version", fields.sdkVersion},
            {"app_instance_id", fields.appInstanceId},
            {"app_instance_id_token", fields.appInstanceIdToken},
            {"app_id", fields.appId},
            {"language_code", fields.languageCode}};
}

}  // namespace engine
