#include "engine/services/service_settings.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* typeName(const json& value) {
    return value.is_number_integer() ? "integer" : value.type_name();
}

bool isNetworkUrl(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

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
    if (!root.is_object()) return invalid(fmt::format("expected object, got {}", typeName(root)));

    ServiceSettings settings;
    settings.appVersion = BLASTLINE_VERSION;
    struct TextField {
        const char* key;
        std::string ServiceSettings::*member;
    };
    const TextField texts[] = {
        {"projectId", &ServiceSettings::projectId},
        {"apiKey", &ServiceSettings::apiKey},
        {"appId", &ServiceSettings::appId},
        {"apiSecret", &ServiceSettings::apiSecret},
        {"appVersion", &ServiceSettings::appVersion},
        {"languageCode", &ServiceSettings::languageCode},
        {"timeZone", &ServiceSettings::timeZone},
        {"installationsBaseUrl", &ServiceSettings::installationsBaseUrl},
        {"configBaseUrl", &ServiceSettings::configBaseUrl},
        {"analyticsBaseUrl", &ServiceSettings::analyticsBaseUrl},
    };
    struct CountField {
        const char* key;
        std::int64_t* value;
    };
    std::int64_t connectMs = settings.connectTimeout.count();
    std::int64_t totalMs = settings.totalTimeout.count();
    std::int64_t replyBytes = std::int64_t(settings.maxReplyBytes);
    std::int64_t queued = std::int64_t(settings.maxQueuedEvents);
    const CountField counts[] = {{"connectTimeoutMs", &connectMs},
                                 {"totalTimeoutMs", &totalMs},
                                 {"maxReplyBytes", &replyBytes},
                                 {"maxQueuedEvents", &queued}};

    for (const auto& [key, value] : root.items()) {
        bool known = false;
        for (const TextField& field : texts) {
            if (key != field.key) continue;
            known = true;
            if (!value.is_string())
                return invalid(fmt::format("/{}: expected string, got {}", key, typeName(value)));
            settings.*field.member = value.get<std::string>();
        }
        for (const CountField& field : counts) {
            if (key != field.key) continue;
            known = true;
            if (!value.is_number_integer())
                return invalid(fmt::format("/{}: expected integer, got {}", key, typeName(value)));
            if (value.get<std::int64_t>() <= 0)
                return invalid(fmt::format("/{}: must be above 0, got {}", key, value.dump()));
            *field.value = value.get<std::int64_t>();
        }
        if (!known) return invalid(fmt::format("/{}: unknown setting", key));
    }

    for (const char* required : {"projectId", "appId", "configBaseUrl"})
        for (const TextField& field : texts)
            if (field.key == std::string_view(required) && (settings.*field.member).empty())
                return invalid(fmt::format("/{}: must be set", required));

    const std::string content = fs::absolute(contentDir).lexically_normal().string();
    for (std::string* url :
         {&settings.installationsBaseUrl, &settings.configBaseUrl, &settings.analyticsBaseUrl}) {
        *url = withoutTrailingSlash(replaceAll(*url, "{content}", content));
        if (!url->empty() && !isNetworkUrl(*url) && !url->starts_with("file://"))
            return invalid(fmt::format("base URL \"{}\": expected http://, https:// or file://",
                                       redactedUrl(*url)));
    }
    if (isNetworkUrl(settings.configBaseUrl)) {
        if (settings.apiKey.empty())
            return invalid("/apiKey: must be set for a network config base");
        if (settings.installationsBaseUrl.empty())
            return invalid("/installationsBaseUrl: must be set for a network config base");
    }
    if (!settings.analyticsBaseUrl.empty() && settings.apiSecret.empty())
        return invalid("/apiSecret: must be set when analyticsBaseUrl is");

    settings.connectTimeout = std::chrono::milliseconds(connectMs);
    settings.totalTimeout = std::chrono::milliseconds(totalMs);
    settings.maxReplyBytes = std::size_t(replyBytes);
    settings.maxQueuedEvents = std::size_t(queued);
    load.settings = std::move(settings);
    return load;
}

ServiceSettingsLoad loadServiceSettings(const fs::path& contentDir) {
    const fs::path file = contentDir / "settings" / "services.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ServiceSettingsLoad load;
        load.problem = ServiceSettingsLoad::Problem::Missing;
        load.error = fmt::format("{}: cannot be read", file.string());
        return load;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseServiceSettings(text.str(), file.string(), contentDir);
}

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
            end = valueAt + std::string_view("REDACTED").size();
        }
        at = end + 1;
    }
    return out;
}

}  // namespace engine
