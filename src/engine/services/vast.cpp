/*
 * Reads VAST ad XML into plain structs and supplies the helpers needed around them: time offsets,
 * media choice, macro filling, timestamps and address resolution. parse checks the document as a
 * whole and passes each Ad to readAd, which uses readLinear and readStaticImage for the creatives.
 * A fault inside one ad moves that ad to the rejected list with its error URLs and a reason, while
 * the others are kept; bad XML, a wrong root or an unsupported version fails the whole parse.
 * Nothing is fetched here: a wrapper only yields the address of the next document. No state is
 * kept between calls.
 */
#include "engine/services/vast.h"

#include "engine/core/parse.h"
#include "engine/net/http_client.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace engine::vast {

namespace {

// These are the four white space characters of XML, compared directly so that neither the locale
// nor a negative char matters.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Element text with surrounding white space gone (URIs usually sit in CDATA with line breaks).
std::string trimmedText(const pugi::xml_node& node) {
    // A node may split its text over several text and CDATA children.
    std::string joined;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            joined += child.value();
    std::string_view text = joined;
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Appends to `out` and skips blank elements. An absent element is a null node in pugixml and has
// no children, so callers pass the result of child() without testing it.
void collectTexts(const pugi::xml_node& parent, const char* name, std::vector<std::string>& out) {
    for (pugi::xml_node child : parent.children(name))
        if (std::string text = trimmedText(child); !text.empty()) out.push_back(std::move(text));
}

void collectTracking(const pugi::xml_node& parent, std::vector<Tracking>& out) {
    for (pugi::xml_node t : parent.child("TrackingEvents").children("Tracking")) {
        std::string url = trimmedText(t);
        if (url.empty()) continue;
        Tracking tracking{t.attribute("event").value(), std::move(url), std::nullopt};
        // An offset is kept for any event but demanded only for "progress"; elsewhere an
        // unreadable one just leaves the field empty.
        if (pugi::xml_attribute offset = t.attribute("offset"))
            tracking.offset = parseOffset(offset.value());
        // A progress event without a readable offset can never be due.
        if (tracking.event == "progress" && !tracking.offset) continue;
        out.push_back(std::move(tracking));
    }
}

// A missing or non-numeric attribute gives 0, which chooseMediaFile reads as "size unknown" and
// the sort in parse as "no sequence".
int intAttribute(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).as_int(0);
}

// The readers return this inside an optional, where an empty result means success.
struct Failure {
    ErrorCode code;
    std::string reason;
};

// Only an inline ad must state a Duration; for a wrapper out.duration keeps its initial value. A
// percentage is refused because a duration has nothing to be a share of.
std::optional<Failure> readLinear(const pugi::xml_node& node, bool inWrapper, Linear& out) {
    if (!inWrapper) {
        const std::string duration = trimmedText(node.child("Duration"));
        const auto parsed = parseOffset(duration);
        if (!parsed || parsed->percent)
            return Failure{ErrorCode::SchemaValidation,
                           fmt::format("Linear has no valid Duration (\"{}\")", duration)};
        out.duration = parsed->value;
    }
    // An unreadable skipoffset ends up empty, just like an absent one, and does not reject the ad.
    if (pugi::xml_attribute skip = node.attribute("skipoffset"))
        out.skipOffset = parseOffset(skip.value());
    for (pugi::xml_node m : node.child("MediaFiles").children("MediaFile")) {
        MediaFile file;
        file.url = trimmedText(m);
        file.delivery = m.attribute("delivery").value();
        file.type = m.attribute("type").value();
        file.codec = m.attribute("codec").value();
        file.apiFramework = m.attribute("apiFramework").value();
        file.width = intAttribute(m, "width");
        file.height = intAttribute(m, "height");
        file.bitrate = intAttribute(m, "bitrate");
        if (!file.url.empty()) out.mediaFiles.push_back(std::move(file));
    }
    collectTracking(node, out.tracking);
    const pugi::xml_node clicks = node.child("VideoClicks");
    out.clickThrough = trimmedText(clicks.child("ClickThrough"));
    collectTexts(clicks, "ClickTracking", out.clickTracking);
    return std::nullopt;
}

// Companions and non-linear ads share this layout except for the names of their click elements,
// which the caller passes in. Size comes from the outer node, type and address from its first
// StaticResource; a node without one adds nothing.
void readStaticImage(const pugi::xml_node& node, const char* clickThroughName,
                     const char* clickTrackingName, std::vector<StaticImage>& out) {
    const pugi::xml_node resource = node.child("StaticResource");
    if (!resource) return;
    StaticImage image;
    image.url = trimmedText(resource);
    image.type = resource.attribute("creativeType").value();
    image.width = intAttribute(node, "width");
    image.height = intAttribute(node, "height");
    image.clickThrough = trimmedText(node.child(clickThroughName));
    collectTexts(node, clickTrackingName, image.clickTracking);
    collectTracking(node, image.tracking);
    if (!image.url.empty()) out.push_back(std::move(image));
}

// On failure `ad` stays partly filled, and parse relies on that: id and error URLs are read before
// the checks that can reject the ad's content.
std::optional<Failure> readAd(const pugi::xml_node& adNode, Ad& ad) {
    ad.id = adNode.attribute("id").value();
    ad.sequence = intAttribute(adNode, "sequence");
    pugi::xml_node body = adNode.child("InLine");
    if (!body) {
        body = adNode.child("Wrapper");
        ad.isWrapper = true;
    }
    if (!body)
        return Failure{ErrorCode::SchemaValidation,
                       fmt::format("Ad \"{}\" holds neither InLine nor Wrapper", ad.id)};
    // Read first, so a rejected ad can still be told why.
    collectTexts(body, "Error", ad.errors);
    if (ad.isWrapper) {
        ad.adTagUri = trimmedText(body.child("VASTAdTagURI"));
        if (ad.adTagUri.empty())
            return Failure{ErrorCode::SchemaValidation,
                           fmt::format("Wrapper \"{}\" has no VASTAdTagURI", ad.id)};
        // Absent attributes mean that further wrappers are followed, but that neither several ads
        // nor a fallback is allowed.
        ad.followAdditionalWrappers = body.attribute("followAdditionalWrappers").as_bool(true);
        ad.allowMultipleAds = body.attribute("allowMultipleAds").as_bool(false);
        ad.fallbackOnNoAd = body.attribute("fallbackOnNoAd").as_bool(false);
    }
    ad.adServingId = trimmedText(body.child("AdServingId"));
    collectTexts(body, "Impression", ad.impressions);
    const pugi::xml_node viewable = body.child("ViewableImpression");
    collectTexts(viewable, "Viewable", ad.viewable.viewable);
    collectTexts(viewable, "NotViewable", ad.viewable.notViewable);
    collectTexts(viewable, "ViewUndetermined", ad.viewable.undetermined);
    for (pugi::xml_node creative : body.child("Creatives").children("Creative")) {
        // The first Linear wins, yet the loop goes on because later creatives may hold companions.
        // A faulty Linear rejects the whole ad, including images already collected.
        if (pugi::xml_node linear = creative.child("Linear"); linear && !ad.linear) {
            Linear parsed;
            if (auto failure = readLinear(linear, ad.isWrapper, parsed)) return failure;
            ad.linear = std::move(parsed);
        }
        // Set even when no NonLinear holds a usable static image, so it can be true while
        // ad.images is empty.
        if (creative.child("NonLinearAds").child("NonLinear")) ad.hasNonLinear = true;
        for (pugi::xml_node companion : creative.child("CompanionAds").children("Companion"))
            readStaticImage(companion, "CompanionClickThrough", "CompanionClickTracking",
                            ad.images);
        for (pugi::xml_node nonLinear : creative.child("NonLinearAds").children("NonLinear"))
            readStaticImage(nonLinear, "NonLinearClickThrough", "NonLinearClickTracking",
                            ad.images);
    }
    return std::nullopt;
}

// A slash is not among the accepted characters, so "img/a:b.png" counts as relative although it
// has a colon.
bool hasScheme(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    return std::all_of(address.begin(), address.begin() + std::ptrdiff_t(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

ParseResult parse(std::string_view xml) {
    pugi::xml_document xmlDocument;
    // load_buffer parses its own copy, so `xml` need not outlive the call; the results hold
    // strings of their own and do not depend on xmlDocument.
    const pugi::xml_parse_result parsed = xmlDocument.load_buffer(xml.data(), xml.size());
    if (!parsed)
        return {std::nullopt, ErrorCode::XmlParsing,
                fmt::format("not XML: {} at byte {}", parsed.description(), parsed.offset)};
    const pugi::xml_node root = xmlDocument.document_element();
    if (std::string_view(root.name()) != "VAST")
        return {std::nullopt, ErrorCode::SchemaValidation,
                fmt::format("the root element is <{}>, not <VAST>", root.name())};
    Document document;
    document.version = root.attribute("version").value();
    // atoi stops at the dot, so "4.2" gives 4. A missing or non-numeric version gives 0 and is
    // refused.
    const int major = std::atoi(document.version.c_str());
    if (major < 2 || major > 4)
        return {std::nullopt, ErrorCode::UnsupportedVersion,
                fmt::format("VAST version \"{}\" is not 2, 3 or 4", document.version)};
    collectTexts(root, "Error", document.errors);
    for (pugi::xml_node adNode : root.children("Ad")) {
        Ad ad;
        if (auto failure = readAd(adNode, ad))
            document.rejected.push_back({ad.id, std::move(ad.errors), std::move(failure->reason)});
        else
            document.ads.push_back(std::move(ad));
    }
    // Ad pods play in sequence order; stand-alone ads (no sequence) keep document order after.
    std::stable_sort(document.ads.begin(), document.ads.end(), [](const Ad& a, const Ad& b) {
        // Having no sequence is turned into the largest value: sequences 2, 0, 1 come out as 1, 2,
        // 0. The stable sort keeps document order among equals.
        const int sa = a.sequence > 0 ? a.sequence : INT32_MAX;
        const int sb = b.sequence > 0 ? b.sequence : INT32_MAX;
        return sa < sb;
    });
    // Undefined accompanies success here; the presence of the document tells the outcome, not the
    // code.
    return {std::move(document), ErrorCode::Undefined, ""};
}

// Accepts a percentage or hours:minutes:seconds: "25%" gives 25 as a percentage, "00:01:30.5"
// gives 90.5 seconds. A plain "90" is refused because both colons are required.
std::optional<Offset> parseOffset(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    auto readNumber = [](std::string_view part, double& out) {
        if (part.empty()) return false;
        // Negative and infinite numbers are refused even if parseDouble accepts them; NaN already
        // fails the comparison with 0.
        return parseDouble(part, out) && out >= 0.0 && std::isfinite(out);
    };
    if (text.back() == '%') {
        double percent = 0.0;
        if (!readNumber(text.substr(0, text.size() - 1), percent) || percent > 100.0)
            return std::nullopt;
        return Offset{true, percent};
    }
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    double hours = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    // Hours have no upper limit, while minutes and seconds must stay below 60, so "00:75:00" is
    // refused rather than carried over.
    if (!readNumber(text.substr(0, first), hours) ||
        !readNumber(text.substr(first + 1, second - first - 1), minutes) ||
        !readNumber(text.substr(second + 1), seconds) || minutes >= 60.0 || seconds >= 60.0)
        return std::nullopt;
    return Offset{false, hours * 3600.0 + minutes * 60.0 + seconds};
}

// Returns a pointer into `files`, valid only while that vector is unchanged, or null when no entry
// can be played.
const MediaFile* chooseMediaFile(const std::vector<MediaFile>& files, int screenWidth,
                                 int screenHeight) {
    const MediaFile* best = nullptr;
    double bestDistance = 0.0;
    for (const MediaFile& file : files) {
        // A file without a delivery attribute counts as progressive. One that names an
        // apiFramework is passed over whatever its type.
        const bool progressive = file.delivery.empty() || file.delivery == "progressive";
        const bool playable = file.type == "video/mp4" || file.type == "video/webm";
        if (!progressive || !playable || !file.apiFramework.empty()) continue;
        // Unsized files count as the screen's size: nothing better is known about them.
        const double w = file.width > 0 ? file.width : screenWidth;
        const double h = file.height > 0 ? file.height : screenHeight;
        // The difference in area dominates and the side lengths refine it. On a 1920x1080 screen a
        // 1280x720 file scores 1,152,000 + 640 + 360 = 1,153,000. The product is taken in double,
        // so large sizes do not overflow int.
        const double distance = std::abs(w * h - double(screenWidth) * screenHeight) +
                                std::abs(w - screenWidth) + std::abs(h - screenHeight);
        // The strict comparison keeps the file listed first among equals; bitrate plays no part.
        if (!best || distance < bestDistance) {
            best = &file;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

// The macros of the IAB VAST 4.x list (request and tracking contexts together).
constexpr std::string_view kListedMacros[] = {
    "ADCATEGORIES",
    "ADCOUNT",
    "ADPLAYHEAD",
    "ADSERVINGID",
    "ADTYPE",
    "APIFRAMEWORKS",
    "APPBUNDLE",
    "ASSETURI",
    "BLOCKEDADCATEGORIES",
    "BREAKMAXADLENGTH",
    "BREAKMAXADS",
    "BREAKMAXDURATION",
    "BREAKMINADLENGTH",
    "BREAKMINDURATION",
    "BREAKPOSITION",
    "CACHEBUSTING",
    "CLICKPOS",
    "CLICKTYPE",
    "CLIENTUA",
    "CONTENTCAT",
    "CONTENTID",
    "CONTENTPLAYHEAD",
    "CONTENTURI",
    "DEVICEIP",
    "DEVICEUA",
    "DOMAIN",
    "ERRORCODE",
    "EXTENSIONS",
    "GDPRCONSENT",
    "GPPSECTIONID",
    "GPPSTRING",
    "IFA",
    "IFATYPE",
    "INVENTORYSTATE",
    "LATLONG",
    "LIMITADTRACKING",
    "MEDIAMIME",
    "MEDIAPLAYHEAD",
    "OMIDPARTNER",
    "PAGEURL",
    "PLACEMENTTYPE",
    "PLAYERCAPABILITIES",
    "PLAYERSIZE",
    "PLAYERSTATE",
    "PODSEQUENCE",
    "REASON",
    "REGULATIONS",
    "SERVERSIDE",
    "SERVERUA",
    "STOREID",
    "STOREURL",
    "TIMESTAMP",
    "TRANSACTIONID",
    "UNIVERSALADID",
    "VASTVERSIONS",
    "VERIFICATIONVENDORS",
};

// The match is exact and case-sensitive, so a lower-case name in brackets stays in the URL as
// plain text.
bool isListedMacro(std::string_view name) {
    return std::find(std::begin(kListedMacros), std::end(kListedMacros), name) !=
           std::end(kListedMacros);
}

}  // namespace

// Replaces listed macros and leaves other bracketed text alone: with CACHEBUSTING set to "123",
// "?c=[CACHEBUSTING]&x=[FOO]" becomes "?c=123&x=[FOO]".
std::string fillMacros(std::string_view url, const MacroValues& macros) {
    std::string out;
    size_t at = 0;
    while (at < url.size()) {
        const size_t open = url.find('[', at);
        const size_t close = open == std::string_view::npos ? open : url.find(']', open + 1);
        // An unclosed bracket ends the search; the append after the loop copies the rest
        // unchanged.
        if (close == std::string_view::npos) break;
        const std::string_view name = url.substr(open + 1, close - open - 1);
        out.append(url.substr(at, open - at));
        if (!isListedMacro(name)) {
            // Not ours to fill: keep the bracket and look again from the next character.
            out += '[';
            // Moving on by one character rather than past the closing bracket finds a macro
            // inside: in "[[TIMESTAMP]" the first name read is "[TIMESTAMP", and the second try
            // matches.
            at = open + 1;
            continue;
        }
        if (auto it = macros.values.find(name); it != macros.values.end()) {
            // Each value is encoded on its own, so the commas that separate them stay plain.
            for (size_t i = 0; i < it->second.size(); ++i)
                out += (i ? "," : "") + percentEncode(it->second[i]);
        } else {
            // A listed macro without a value is still replaced: "-2" if it is deliberately
            // withheld, "-1" if it is simply not known.
            out += macros.withheld.count(name) ? "-2" : "-1";
        }
        at = close + 1;
    }
    out.append(url.substr(std::min(at, url.size())));
    return out;
}

std::string macroTimestamp(int64_t unixMilliseconds) {
    // Rounds down for times before 1970 too, so the millisecond part stays between 0 and 999. For
    // -1 this gives second -1 and 999 ms, that is 23:59:59.999 on the last day of 1969; plain
    // division would give second 0 and -1 ms.
    const int64_t seconds =
        unixMilliseconds >= 0 ? unixMilliseconds / 1000 : (unixMilliseconds - 999) / 1000;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // The _r form writes to the local struct instead of a shared static one, so concurrent calls
    // do not disturb each other.
    gmtime_r(&time, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    return fmt::format("{}.{:03}Z", stamp, unixMilliseconds - seconds * 1000);
}

// A reference that is empty or has its own scheme is returned unchanged, as is any reference when
// the base has no "://". Otherwise a base path "/x/y.xml" with "z.mp4" gives "/x/z.mp4", and with
// "/z.mp4" gives "/z.mp4" on the same host.
std::string resolveAddress(std::string_view base, std::string_view reference) {
    if (reference.empty() || hasScheme(reference)) return std::string(reference);
    const size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string_view::npos) return std::string(reference);
    if (reference.front() == '/') {
        // Absolute path: keep scheme and authority.
        const size_t pathStart = base.find('/', schemeEnd + 3);
        // When the base has no path, pathStart is npos and substr keeps the whole base.
        return std::string(base.substr(0, pathStart)) + std::string(reference);
    }
    // Query and fragment go first because they may contain slashes, which would mislead the search
    // for the last one.
    std::string_view directory = base.substr(0, base.find_first_of("?#"));
    const size_t lastSlash = directory.rfind('/');
    if (lastSlash != std::string_view::npos && lastSlash >= schemeEnd + 2)
        directory = directory.substr(0, lastSlash + 1);
    return std::string(directory) + std::string(reference);
}

}  // namespace engine::vast
