/*
 * Turns the text of service replies, and of a Retry-After header, into typed values. The three
 * body parsers share one path: parse the text to a JSON object, read the members they need, and
 * fill the result only when all of them are valid, otherwise leaving it empty with an error that
 * says what was wrong. Nothing is kept between calls, and malformed input comes back as an error
 * or nullopt.
 */
#include "engine/services/remote_config_reply.h"

#include "engine/content/settings_fields.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <ctime>

namespace engine {

using nlohmann::json;

namespace {

// The first parse reports failure through a discarded value, which carries no reason. Only then is
// the text parsed a second time with exceptions on, so valid replies pay for one parse.
std::optional<json> parseObject(std::string_view text, std::string& error) {
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        // Parse again for the position and reason of the fault.
        try {
            const json again = json::parse(text);
            (void)again;
        } catch (const json::exception& e) {
            // A parse error, or (out_of_range) a number beyond a double's range.
            error = e.what();
        }
        if (error.empty()) error = "not JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        error = fmt::format("expected an object, got {}", root.type_name());
        return std::nullopt;
    }
    return root;
}

// A missing member, a wrong type and an empty string all give the same error. The path is the
// parent's, so "/authToken" with key "token" reports "/authToken/token", and an empty path reports
// "/token".
std::optional<std::string> text(const json& object, const char* key, std::string_view path,
                                std::string& error) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        error = fmt::format("{}/{}: expected a non-empty string", path, key);
        return std::nullopt;
    }
    return it->get<std::string>();
}

// "604800s" (a protobuf Duration in JSON).
std::optional<AuthToken> authToken(const json& object, std::string_view path, std::string& error) {
    // Both members are read before either is tested, so when both are bad the error names
    // expiresIn.
    auto token = text(object, "token", path, error);
    auto expires = text(object, "expiresIn", path, error);
    if (!token || !expires) return std::nullopt;
    std::string_view seconds = *expires;
    if (seconds.ends_with('s')) seconds.remove_suffix(1);
    // Fractions are cut off, not rounded: "3.9s" gives 3 seconds, so the token is never taken to
    // last longer than stated.
    const auto dot = seconds.find('.');
    if (dot != std::string_view::npos) seconds = seconds.substr(0, dot);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // The number must fill the whole text: "36x0s" stops at the x and is refused, as are an empty
    // number, a negative one and one too large for 64 bits. The suffix is tested on the original
    // text because it was already stripped from the view.
    if (ec != std::errc() || end != seconds.data() + seconds.size() || value < 0 ||
        !expires->ends_with('s')) {
        error = fmt::format("{}/expiresIn: expected a duration like \"3600s\", got \"{}\"", path,
                            *expires);
        return std::nullopt;
    }
    return AuthToken{*token, std::chrono::seconds(value)};
}

// The members of a fetch reply the client uses; the others are ignored.
SettingsFields fetchReplyFields(FetchReply& reply) {
    // The returned fields hold a reference to the reply, which must therefore outlive them.
    return SettingsFields()
        .add("entries", SettingsRule::mapOf(SettingsRule::text()),
             [&reply](const json& entries) {
                 reply.entries = entries.get<std::map<std::string, std::string>>();
             })
        // In the order of FetchReply::State.
        .choice(
            "state",
            {"UPDATE", "NO_CHANGE", "NO_TEMPLATE", "EMPTY_CONFIG", "INSTANCE_STATE_UNSPECIFIED"},
            reply.state)
        .allowOtherKeys();
}

}  // namespace

json fetchReplySchema() {
    // Only gives the fields something to bind to; building the schema needs no reply data. Sharing
    // fetchReplyFields keeps the schema and the parser in step.
    FetchReply unused;
    return fetchReplyFields(unused).schema();
}

FetchReplyParse parseFetchReply(std::string_view body) {
    FetchReplyParse result;
    auto root = parseObject(body, result.error);
    if (!root) return result;
    // Filled locally and moved out only after a successful read, so a caller never sees a
    // half-read reply.
    FetchReply reply;
    if (!fetchReplyFields(reply).read(*root, result.error)) return result;
    result.reply = std::move(reply);
    return result;
}

InstallationParse parseInstallationReply(std::string_view body) {
    InstallationParse result;
    auto root = parseObject(body, result.error);
    if (!root) return result;
    auto fid = text(*root, "fid", "", result.error);
    auto refresh = text(*root, "refreshToken", "", result.error);
    if (!fid || !refresh) return result;
    auto tokenObject = root->find("authToken");
    if (tokenObject == root->end() || !tokenObject->is_object()) {
        result.error = "/authToken: expected an object";
        return result;
    }
    auto token = authToken(*tokenObject, "/authToken", result.error);
    if (!token) return result;
    result.installation = Installation{*fid, *refresh, *token};
    return result;
}

AuthTokenParse parseAuthTokenReply(std::string_view body) {
    AuthTokenParse result;
    auto root = parseObject(body, result.error);
    if (!root) return result;
    result.token = authToken(*root, "", result.error);
    return result;
}

// Tries a delay in seconds first, then a date. A delay counts from `now`: "120" at 10:00:00 gives
// 10:02:00. A date is returned as it stands, even when it lies before `now`.
std::optional<std::chrono::system_clock::time_point> retryAfterTime(
    std::string_view value, std::chrono::system_clock::time_point now) {
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    // The clock counts finer than seconds in 64 bits (about 292 years either side of 1970); a
    // time beyond that has no time point, and converting it would overflow.
    using Clock = std::chrono::system_clock;
    const auto seconds = [](Clock::time_point time) {
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    };
    std::int64_t delay = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), delay);
    // Digits must make up the whole value; anything else, including a number too large for 64
    // bits, goes on to the date format and fails there unless it is a date.
    if (ec == std::errc() && end == value.data() + value.size()) {
        // Compares against the room left after `now` instead of adding first, since the addition
        // is what could overflow.
        if (delay < 0 || delay > seconds(Clock::time_point::max()) - seconds(now))
            return std::nullopt;
        return now + std::chrono::seconds(delay);
    }
    // IMF-fixdate, e.g. "Wed, 21 Oct 2015 07:28:00 GMT".
    std::tm parts{};
    const std::string date(value);
    const char* rest = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    // The format must consume the whole text, so a date followed by anything more is refused.
    if (!rest || *rest != '\0') return std::nullopt;
    // Reads the fields as UTC, matching the GMT in the format; mktime would apply the machine's
    // time zone.
    const std::int64_t at = timegm(&parts);
    if (at < seconds(Clock::time_point::min()) || at > seconds(Clock::time_point::max()))
        return std::nullopt;
    return Clock::time_point(std::chrono::seconds(at));
}

}  // namespace engine
