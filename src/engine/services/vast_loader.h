#pragma once

#include "engine/image/image.h"
#include "engine/services/vast.h"

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class VastMobileAds;

// An ad ready to show: its creative on local disk and its tracking merged over the wrapper
// chain that led to it.
struct LoadedAd {
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    std::multimap<std::string, std::string> tracking;  // event name to address
    std::string clickThrough;
    std::vector<std::string> clickTracking;
    double duration = 0.0;  // video: seconds from the response
    std::optional<vast::Offset> skipOffset;
    std::filesystem::path media;     // the video file, or the picture file
    std::shared_ptr<Image> picture;  // picture creatives, decoded
};

// Loads one ad: fetches the ad tag, follows wrappers (at most five deep, their tracking merged),
// picks the creative, downloads its media into the cache and checks that it decodes. Failures
// fire the Error addresses known so far with the VAST code and end in `done` with a message.
// Destroying the loader cancels it; `done` is then never called.
class VastLoader {
  public:
    enum class Creative { Video, Picture };
    struct Failure {
        vast::ErrorCode code;
        std::string message;
    };
    using Done = std::function<void(std::optional<LoadedAd> ad, const Failure& failure)>;

    static constexpr int kMaxWrapperDepth = 5;

    VastLoader(VastMobileAds& service, Creative creative, std::string adTagUrl, Done done);
    ~VastLoader();
    VastLoader(const VastLoader&) = delete;
    VastLoader& operator=(const VastLoader&) = delete;

    // Called by the service each frame: finishes the decode check once its thread is done.
    void poll();

  private:
    void fetch(const std::string& url, int depth);
    void onResponse(const std::string& url, int depth, const std::string& body);
    void useInline(const std::string& url, const vast::Ad& ad);
    void fetchMedia(const std::string& url, const std::string& type);
    void checkMedia();
    void fail(vast::ErrorCode code, std::string message);
    void finish();

    VastMobileAds& service_;
    std::weak_ptr<int> serviceAlive_;
    Creative creative_;
    std::string adTagUrl_;
    Done done_;
    LoadedAd ad_;
    uint64_t request_ = 0;  // pending HTTP request, 0 when none
    struct Check {
        std::string error;  // empty: the media decodes
        std::shared_ptr<Image> picture;
    };
    std::future<Check> check_;
    bool finished_ = false;
    // Every response so far came from the content folder (our own house ads): only then may
    // the ad name file:// addresses.
    bool fromContent_ = true;
};

}  // namespace engine
