#pragma once

#include "engine/image/image.h"
#include "engine/services/vast.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class VastMobileAds;
struct HttpResponse;

// The three ad formats; they differ in the creative they need and in the macros they send.
enum class AdFormat { Banner, Interstitial, Rewarded };

// Prunes the ad media cache `folder`, at start: removes unfinished downloads, the files last used
// longer than `maxAge` ago, then the least recently used ones until the rest takes at most
// `maxBytes`.
void pruneMediaCache(const std::filesystem::path& folder, std::uint64_t maxBytes,
                     std::chrono::hours maxAge);

// An ad ready to show: its creative on local disk and its tracking merged over the wrapper
// chain that led to it.
struct LoadedAd {
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    std::multimap<std::string, std::string> tracking;            // event name to address
    std::vector<std::pair<vast::Offset, std::string>> progress;  // "progress" events
    vast::ViewableImpression viewable;
    std::string clickThrough;
    std::vector<std::string> clickTracking;
    double duration = 0.0;  // video: seconds from the response
    std::optional<vast::Offset> skipOffset;
    std::filesystem::path media;     // the video file, or the picture file
    std::shared_ptr<Image> picture;  // picture creatives, decoded
    // Values of the tracking macros this ad knows (format, transaction, pod sequence, asset).
    vast::MacroValues macros;
};

// Loads one ad (or, for an interstitial, the ad pod of the response): fetches the ad tag, follows
// wrappers (at most five deep, their tracking merged, their followAdditionalWrappers,
// allowMultipleAds and fallbackOnNoAd honoured), picks the creative, downloads its media into
// the cache and checks that it decodes. An ad that cannot be used fires its own Error addresses
// and the next ad of the response is tried; when none is left the Error addresses of the chain
// hear the VAST code and `done` gets no ads and a message. Addresses of a response from a server
// must be http or https; only our own house ads (read from the content folder) may name local
// files there. Destroying the loader cancels it; `done` is then never called.
class VastLoader {
  public:
    struct Failure {
        vast::ErrorCode code;
        std::string message;
    };
    // `ads` is empty on failure; more than one only for an interstitial's pod, in play order.
    using Done = std::function<void(std::vector<LoadedAd> ads, const Failure& failure)>;

    static constexpr int kMaxWrapperDepth = 5;

    VastLoader(VastMobileAds& service, AdFormat format, std::string adTagUrl, Done done);
    ~VastLoader();
    VastLoader(const VastLoader&) = delete;
    VastLoader& operator=(const VastLoader&) = delete;

    // Called by the service each frame: finishes the decode check once its thread is done.
    void poll();

  private:
    // One response of the chain and what is left to try in it.
    struct Level {
        std::string url;
        vast::Document document;
        std::vector<std::size_t> candidates;  // indices into document.ads, in the order to try
        std::size_t next = 0;
        std::size_t podSize = 0;  // the first podSize candidates are the pod (interstitials)
        bool followWrappers = true;
        bool fallbackOnNoAd = false;      // of the wrapper that led here
        std::vector<std::string> errors;  // that wrapper's and this response's root addresses
        LoadedAd inherited;               // tracking of the wrappers above
        std::optional<Failure> lastFailure;
        bool sawBlockedWrapper = false;
    };

    // The response a wrapper (or the ad tag) leads to, with what that wrapper asks of it.
    struct Pending {
        std::string url;
        bool followWrappers = true;
        bool allowMultipleAds = true;
        bool fallbackOnNoAd = false;
        std::vector<std::string> errors;
        LoadedAd inherited;
    };

    void fetch(Pending next);
    void onResponse(const HttpResponse& response);
    void tryNext();
    void noAd();
    void useInline(const vast::Ad& ad);
    void fetchMedia(const std::string& url, const std::string& type);
    void checkMedia();
    void adFailed(vast::ErrorCode code, std::string message);
    void adReady();
    void fail(vast::ErrorCode code, std::string message);
    void finish();
    std::vector<std::string> chainErrors() const;
    bool inPod() const;

    VastMobileAds& service_;
    std::weak_ptr<int> serviceAlive_;
    AdFormat format_;
    std::string adTagUrl_;
    Done done_;
    vast::MacroValues requestMacros_;
    std::vector<Level> levels_;
    Pending pending_;
    LoadedAd current_;                   // the ad being prepared
    std::vector<std::string> adErrors_;  // its own Error addresses
    std::vector<LoadedAd> ready_;        // pod members prepared so far
    std::size_t podLevel_ = SIZE_MAX;    // the level whose pod is being prepared
    uint64_t request_ = 0;               // pending HTTP request, 0 when none
    struct Check {
        std::string error;  // empty: the media decodes
        std::shared_ptr<Image> picture;
    };
    std::future<Check> check_;
    bool cached_ = false;  // the current media is a download in the cache, not a file of ours
    // Every response so far came from the content folder (our own house ads): only then may
    // the ad name file:// addresses.
    bool fromContent_ = true;
};

}  // namespace engine
