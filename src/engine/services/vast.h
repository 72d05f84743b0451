#pragma once

#include <cstdint>
#include <optional>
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
    Timeout = 301,
    WrapperLimit = 302,
    NoAd = 303,
    FileNotFound = 401,
    NoSupportedMedia = 403,
    MediaProblem = 405,
    Undefined = 900,
};

struct Tracking {
    std::string event;  // "start", "firstQuartile", "midpoint", "thirdQuartile", "complete", ...
    std::string url;
};

struct MediaFile {
    std::string url;
    std::string delivery;  // "progressive" or "streaming"
    std::string type;      // MIME type, e.g. "video/mp4"
    std::string codec;
    int width = 0;
    int height = 0;
    int bitrate = 0;  // kbit/s, 0 when not given
};

// A time in the ad: absolute seconds, or a share of the duration.
struct Offset {
    bool percent = false;
    double value = 0.0;
    double seconds(double duration) const { return percent ? duration * value / 100.0 : value; }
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

struct Ad {
    std::string id;
    int sequence = 0;
    bool isWrapper = false;
    std::string adTagUri;  // wrappers: where the next response is
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    std::optional<Linear> linear;  // the first Linear creative
    std::vector<StaticImage> images;
};

struct Document {
    std::string version;
    std::vector<Ad> ads;
    std::vector<std::string> errors;  // root-level Error addresses (an empty response)
};

struct ParseResult {
    std::optional<Document> document;
    ErrorCode code = ErrorCode::Undefined;  // when there is no document
    std::string error;                      // why, when there is no document
};

// Reads a VAST response. Refused with a code and a reason: text that is not XML (100), a root
// other than <VAST> or an ad that breaks the required structure (101), a version outside 2 to 4
// (102). A response without ads is a document with no ads (the caller's "no ad").
ParseResult parse(std::string_view xml);

// "HH:MM:SS", "HH:MM:SS.mmm" or "n%"; nothing when the text is neither.
std::optional<Offset> parseOffset(std::string_view text);

// The media file to play on a screen of this size: a progressive MP4 or WebM (the decoder's
// formats), the one whose size is closest to the screen's; null when none qualifies.
const MediaFile* chooseMediaFile(const std::vector<MediaFile>& files, int screenWidth,
                                 int screenHeight);

// Fills the VAST macros of a tracking address: [ERRORCODE] (when `errorCode` is given),
// [TIMESTAMP] (ISO 8601 UTC of `unixSeconds`, escaped for a URL) and [CACHEBUSTING] (eight
// digits). Other macros stay as they are.
std::string fillMacros(std::string_view url, std::optional<ErrorCode> errorCode,
                       int64_t unixSeconds, uint32_t cacheBuster);

// `reference` resolved against `base` (a response's own address), so responses may name files
// beside them; absolute addresses come back unchanged.
std::string resolveAddress(std::string_view base, std::string_view reference);

}  // namespace engine::vast
