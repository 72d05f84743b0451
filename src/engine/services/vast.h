#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// IAB VAST 2.0 to 4.x ad responses: the parts an app-side video and banner player needs.
namespace engine::vast {

// VAST error codes the player reports through the ads' Error addresses.
enum class ErrorCode : int {
    XmlParsing = 100,
    SchemaValidation = 101,
    UnsupportedVersion = 102,
    UnexpectedAdType = 200,
    WrongLinearity = 201,
    Timeout = 301,
    WrapperLimit = 302,
    NoAd = 303,
    FileNotFound = 401,
    MediaTimeout = 402,
    NoSupportedMedia = 403,
    MediaProblem = 405,
    Undefined = 900,
};

// A time in the ad: absolute seconds, or a share of the duration.
struct Offset {
    bool percent = false;
    double value = 0.0;
    double seconds(double duration) const { return percent ? duration * value / 100.0 : value; }
};

struct Tracking {
    std::string event;  // "start", "firstQuartile", "midpoint", "thirdQuartile", "complete", ...
    std::string url;
    std::optional<Offset> offset;  // "progress" events: when it is due
};

struct MediaFile {
    std::string url;
    std::string delivery;  // "progressive" or "streaming"
    std::string type;      // MIME type, e.g. "video/mp4"
    std::string codec;
    std::string apiFramework;  // "VPAID" and the like: code to run, not plain media
    int width = 0;
    int height = 0;
    int bitrate = 0;  // kbit/s, 0 when not given
};

struct Linear {
    double duration = 0.0;  // seconds; 0 in a wrapper
    std::optional<Offset> skipOffset;
    std::vector<MediaFile> mediaFiles;
    std::vector<Tracking> tracking;
    std::string clickThrough;
    std::vector<std::string> clickTracking;
};

// A picture creative: a Companion or NonLinear with a StaticResource.
struct StaticImage {
    std::string url;
    std::string type;  // MIME type of the picture
    int width = 0;
    int height = 0;
    std::string clickThrough;
    std::vector<std::string> clickTracking;
    std::vector<Tracking> tracking;  // "creativeView"
};

// A viewability pixel set: the addresses of Viewable, NotViewable and ViewUndetermined.
struct ViewableImpression {
    std::vector<std::string> viewable;
    std::vector<std::string> notViewable;
    std::vector<std::string> undetermined;
};

struct Ad {
    std::string id;
    int sequence = 0;  // > 0: a member of the response's ad pod
    bool isWrapper = false;
    std::string adTagUri;  // wrappers: where the next response is
    // Wrapper attributes for the response it leads to.
    bool followAdditionalWrappers = true;
    bool allowMultipleAds = false;
    bool fallbackOnNoAd = false;
    std::string adServingId;
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    ViewableImpression viewable;
    std::optional<Linear> linear;  // the first Linear creative
    bool hasNonLinear = false;
    std::vector<StaticImage> images;
};

// An ad the parser dropped (it breaks the required structure); the others stand.
struct RejectedAd {
    std::string id;
    std::vector<std::string> errors;  // its own Error addresses
    std::string reason;
};

struct Document {
    std::string version;
    std::vector<Ad> ads;
    std::vector<RejectedAd> rejected;  // error 101 each
    std::vector<std::string> errors;   // root-level Error addresses (an empty response)
};

struct ParseResult {
    std::optional<Document> document;
    ErrorCode code = ErrorCode::Undefined;  // when there is no document
    std::string error;                      // why, when there is no document
};

// Reads a VAST response. Refused with a code and a reason: text that is not XML (100), a root
// other than <VAST> (101), a version outside 2 to 4 (102). An ad that breaks the required
// structure is dropped alone (Document::rejected). A response without ads is a document with no
// ads (the caller's "no ad"). Pod members come first, in sequence order, then the stand-alone
// ads in document order.
ParseResult parse(std::string_view xml);

// "HH:MM:SS", "HH:MM:SS.mmm" or "n%"; nothing when the text is neither.
std::optional<Offset> parseOffset(std::string_view text);

// The media file to play on a screen of this size: a progressive MP4 or WebM (the decoder's
// formats) without an apiFramework (we run no ad code), the one whose size is closest to the
// screen's; null when none qualifies.
const MediaFile* chooseMediaFile(const std::vector<MediaFile>& files, int screenWidth,
                                 int screenHeight);

// Values for the macros of the IAB VAST 4.x list, by name without brackets. A value is a list
// (one item for most macros); each item is escaped for a URL and the items are joined with bare
// commas.
struct MacroValues {
    std::map<std::string, std::vector<std::string>, std::less<>> values;
    // Names we know but do not share (filled with -2).
    std::set<std::string, std::less<>> withheld;

    MacroValues& set(std::string name, std::string value) {
        values[std::move(name)] = {std::move(value)};
        return *this;
    }
};

// Replaces every [NAME] of the IAB macro list in `url`: by its value in `macros`, by -2 when it
// is withheld, else by -1 (unknown). Bracketed text that is not a listed macro stays as it is.
std::string fillMacros(std::string_view url, const MacroValues& macros);

// [TIMESTAMP]'s form: ISO 8601 UTC with milliseconds, "2016-01-17T13:15:07.127Z".
std::string macroTimestamp(int64_t unixMilliseconds);

// `reference` resolved against `base` (a response's own address), so responses may name files
// beside them; absolute addresses come back unchanged.
std::string resolveAddress(std::string_view base, std::string_view reference);

}  // namespace engine::vast
