/*
 * Turns the text of services.json into checked settings, or into a problem kind and a message.
 * loadServiceSettings reads the file and passes its text to parseServiceSettings, which parses the
 * JSON, reads the fields, fills in the content folder and then applies the rules that span several
 * keys. One field table serves both reading and the schema, so the two cannot drift apart on key
 * names. redactedUrl is separate from that path and works on a finished URL just before it is
 * logged.
 */
#include "engine/services/service_settings.h"

#include "engine/content/settings_fields.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The keys of services.json. Which bases need a key or a secret depends on their values: the
// parser checks that after reading.
SettingsFields serviceSettingsFields(ServiceSettings& settings) {
    // Checked before "{content}" is filled in, so a base cannot start with it.
    const SettingsRule baseUrl = SettingsRule::text(
        "^(https?://|file://|$)", "an http://, https:// or file:// URL, or nothing");
    // Reading writes into `settings` through this table, so the object must stay alive until the
    // read is done. The certificate pattern takes twenty hex pairs, each of the first nineteen
    // with an optional colon after it.
    return SettingsFields()
        .text("projectId", settings.projectId)
        .required()
        .text("apiKey", settings.apiKey)
        .text("appId", settings.appId)
        .required()
        .text("apiSecret", settings.apiSecret)
        .text("measurementId", settings.measurementId,
              SettingsRule::text("^(G-[A-Z0-9]+)?$", "a GA4 measurement id (G-...), or nothing"))
        .text("appVersion", settings.appVersion)
        .text("languageCode", settings.languageCode)
        .text("timeZone", settings.timeZone)
        .text("androidPackage", settings.androidPackage)
        .text("androidCertificate", settings.androidCertificate,
              SettingsRule::text("^(([0-9A-Fa-f]{2}:?){19}[0-9A-Fa-f]{2})?$",
                                 "the SHA-1 of a certificate in hexadecimal, or nothing"))
        .text("installationsBaseUrl", settings.installationsBaseUrl, baseUrl)
        .text("configBaseUrl", settings.configBaseUrl, baseUrl)
        .required()
        .text("analyticsBaseUrl", settings.analyticsBaseUrl, baseUrl)
        .count("connectTimeoutMs", settings.connectTimeout)
        .count("totalTimeoutMs", settings.totalTimeout)
        .count("maxReplyBytes", settings.maxReplyBytes)
        .count("maxQueuedEvents", settings.maxQueuedEvents);
}

bool isNetworkUrl(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// The search resumes after the inserted text, so a `to` that contains `from` is not expanded
// without end. `from` must not be empty, as it would match at each position.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string withoutTrailingSlash(std::string url) {
    while (url.ends_with('/'))
        url.pop_back();
    return url;
}

}  // namespace

ServiceSettingsLoad parseServiceSettings(std::string_view text, std::string_view name,
                                         const fs::path& contentDir) {
    ServiceSettingsLoad load;
    // load.settings is assigned only at the very end of the parser, so a failure returned from
    // here carries no half-read settings.
    auto invalid = [&](std::string reason) {
        load.problem = ServiceSettingsLoad::Problem::Invalid;
        load.error = fmt::format("{}: {}", name, reason);
        return load;
    };
    json root;
    try {
        root = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        // A parse error, or (out_of_range) a number beyond a double's range.
        return invalid(e.what());
    }
    ServiceSettings settings;
    std::string error;
    if (!serviceSettingsFields(settings).read(root, error)) return invalid(error);
    const std::string content = fs::absolute(contentDir).lexically_normal().string();
    settings.localFilesRoot = content;
    // Slashes are trimmed after the replacement, since the content path may itself end in one.
    for (std::string* url :
         {&settings.installationsBaseUrl, &settings.configBaseUrl, &settings.analyticsBaseUrl})
        *url = withoutTrailingSlash(replaceAll(*url, "{content}", content));
    if (isNetworkUrl(settings.configBaseUrl)) {
        if (settings.apiKey.empty())
            return invalid("/apiKey: must be set for a network config base");
        if (settings.installationsBaseUrl.empty())
            return invalid("/installationsBaseUrl: must be set for a network config base");
    }
    // The header form: upper case, no colons.
    std::erase(settings.androidCertificate, ':');
    // With the colons gone, a certificate that is set has exactly 40 characters here.
    for (char& c : settings.androidCertificate)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!settings.analyticsBaseUrl.empty() && settings.apiSecret.empty())
        return invalid("/apiSecret: must be set when analyticsBaseUrl is");

    // Reached only when the field rules and the cross-key rules have both passed.
    load.settings = std::move(settings);
    return load;
}

Json serviceSettingsSchema() {
    // Only gives the table something to bind to; the schema comes from the keys and rules, and
    // this object is discarded.
    ServiceSettings unused;
    return serviceSettingsFields(unused).schema();
}

ServiceSettingsLoad loadServiceSettings(const fs::path& contentDir) {
    const fs::path file = contentDir / "settings" / "services.json";
    // Binary mode keeps line ends as stored, so positions in a parse error fit the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ServiceSettingsLoad load;
        // Kept apart from Invalid so that a caller can tell a file it could not open from one with
        // wrong content.
        load.problem = ServiceSettingsLoad::Problem::Missing;
        load.error = fmt::format("{}: cannot be read", file.string());
        return load;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseServiceSettings(text.str(), file.string(), contentDir);
}

// Walks the query pair by pair: "?key=abc&v=2" becomes "?key=REDACTED&v=2". Parameter names are
// compared exactly, including case.
std::string redactedUrl(std::string_view url) {
    std::string out(url);
    const auto query = out.find('?');
    if (query == std::string::npos) return out;
    std::size_t at = query + 1;
    while (at < out.size()) {
        std::size_t end = out.find('&', at);
        if (end == std::string::npos) end = out.size();
        const std::string_view pair = std::string_view(out).substr(at, end - at);
        const auto equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        if (equals != std::string_view::npos && (name == "key" || name == "api_secret")) {
            const std::size_t valueAt = at + equals + 1;
            out.replace(valueAt, end - valueAt, "REDACTED");
            // The replacement can change the length, so `end` is moved to the new end of the
            // value; otherwise the next pair would start at the wrong place. `pair` and `name`
            // view the old text and must not be used after the replace.
            end = valueAt + std::string_view("REDACTED").size();
        }
        at = end + 1;
    }
    return out;
}

}  // namespace engine
