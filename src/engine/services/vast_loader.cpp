#include "engine/services/vast_loader.h"

#include "engine/image/image_io.h"
#include "engine/media/video_decoder.h"
#include "engine/media/video_player.h"
#include "engine/net/http_client.h"
#include "engine/services/vast_mobile_ads.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

namespace engine {

namespace {

bool isFileAddress(std::string_view url) {
    return url.rfind("file://", 0) == 0;
}

// A cache file name that keeps the media's extension, so decoders that sniff names still can.
std::string cacheName(const std::string& url, const std::string& type) {
    std::string extension = ".bin";
    if (type == "video/mp4")
        extension = ".mp4";
    else if (type == "video/webm")
        extension = ".webm";
    else if (type == "image/png")
        extension = ".png";
    else if (type == "image/jpeg" || type == "image/jpg")
        extension = ".jpg";
    else if (type == "image/gif")
        extension = ".gif";
    return md5Hex(url) + extension;
}

bool isPictureType(const std::string& type) {
    return type == "image/png" || type == "image/jpeg" || type == "image/jpg" ||
           type == "image/gif" || type == "image/bmp";
}

}  // namespace

VastLoader::VastLoader(VastMobileAds& service, Creative creative, std::string adTagUrl, Done done)
    : service_(service),
      serviceAlive_(service.lifetime()),
      creative_(creative),
      adTagUrl_(std::move(adTagUrl)),
      done_(std::move(done)) {
    service_.registerLoader(this);
    fetch(adTagUrl_, 0);
}

VastLoader::~VastLoader() {
    if (!serviceAlive_.expired()) {
        service_.unregisterLoader(this);
        if (request_) service_.http().cancel(request_);
    }
    // A decode check still running finishes on its own thread; its result is dropped.
    if (check_.valid()) check_.wait();
}

void VastLoader::fetch(const std::string& url, int depth) {
    fromContent_ = fromContent_ && isFileAddress(url);
    HttpRequest request;
    request.url = url;
    if (fromContent_) request.localFilesRoot = service_.contentDir();
    request.totalTimeout = service_.settings().responseTimeout;
    request.connectTimeout = std::min(request.totalTimeout, std::chrono::milliseconds(5000));
    request.maxResponseBytes = service_.settings().maxResponseBytes;
    request_ = service_.http().send(std::move(request), [this, url, depth](const HttpResponse& r) {
        request_ = 0;
        if (!r.ok()) {
            // VAST has one code for an ad tag that could not be had, late or unreachable.
            fail(vast::ErrorCode::Timeout,
                 fmt::format("the ad response from {} did not arrive: {}", url,
                             r.error.empty() ? httpResultKindName(r.kind) : r.error));
            return;
        }
        onResponse(url, depth, r.body);
    });
}

void VastLoader::onResponse(const std::string& url, int depth, const std::string& body) {
    vast::ParseResult parsed = vast::parse(body);
    if (!parsed.document) {
        fail(parsed.code,
             fmt::format("the ad response from {} is unusable: {}", url, parsed.error));
        return;
    }
    const vast::Document& document = *parsed.document;
    ad_.errors.insert(ad_.errors.end(), document.errors.begin(), document.errors.end());
    // The first ad that carries the creative this format needs (a wrapper may lead to one).
    const vast::Ad* chosen = nullptr;
    for (const vast::Ad& ad : document.ads) {
        const bool fits = ad.isWrapper || (creative_ == Creative::Video ? ad.linear.has_value()
                                                                        : !ad.images.empty());
        if (fits) {
            chosen = &ad;
            break;
        }
    }
    if (!chosen) {
        fail(vast::ErrorCode::NoAd, fmt::format("no ad in the response from {}", url));
        return;
    }
    ad_.impressions.insert(ad_.impressions.end(), chosen->impressions.begin(),
                           chosen->impressions.end());
    ad_.errors.insert(ad_.errors.end(), chosen->errors.begin(), chosen->errors.end());
    if (chosen->linear) {
        for (const vast::Tracking& t : chosen->linear->tracking)
            ad_.tracking.emplace(t.event, vast::resolveAddress(url, t.url));
        ad_.clickTracking.insert(ad_.clickTracking.end(), chosen->linear->clickTracking.begin(),
                                 chosen->linear->clickTracking.end());
    }
    if (!chosen->isWrapper) {
        useInline(url, *chosen);
        return;
    }
    if (depth + 1 > kMaxWrapperDepth) {
        fail(vast::ErrorCode::WrapperLimit,
             fmt::format("more than {} wrappers after {}", kMaxWrapperDepth, adTagUrl_));
        return;
    }
    const std::string next = vast::resolveAddress(url, chosen->adTagUri);
    if (!fromContent_ && !isWebAddress(next)) {
        fail(vast::ErrorCode::Timeout,
             fmt::format("the wrapper from {} leads to {}, which is not an http or https address",
                         url, next));
        return;
    }
    fetch(next, depth + 1);
}

void VastLoader::useInline(const std::string& url, const vast::Ad& ad) {
    if (creative_ == Creative::Video) {
        const vast::Linear& linear = *ad.linear;
        ad_.duration = linear.duration;
        ad_.skipOffset = linear.skipOffset;
        ad_.clickThrough = linear.clickThrough;
        const Vec2 screen = service_.screenSize();
        const vast::MediaFile* media =
            vast::chooseMediaFile(linear.mediaFiles, int(screen.x), int(screen.y));
        if (!media) {
            fail(vast::ErrorCode::NoSupportedMedia,
                 fmt::format("no progressive MP4 or WebM media file in the ad from {}", url));
            return;
        }
        fetchMedia(vast::resolveAddress(url, media->url), media->type);
        return;
    }
    for (const vast::StaticImage& image : ad.images) {
        if (!isPictureType(image.type)) continue;
        ad_.clickThrough = image.clickThrough;
        ad_.clickTracking.insert(ad_.clickTracking.end(), image.clickTracking.begin(),
                                 image.clickTracking.end());
        for (const vast::Tracking& t : image.tracking)
            ad_.tracking.emplace(t.event, vast::resolveAddress(url, t.url));
        fetchMedia(vast::resolveAddress(url, image.url), image.type);
        return;
    }
    fail(vast::ErrorCode::NoSupportedMedia,
         fmt::format("no PNG, JPEG, GIF or BMP picture in the ad from {}", url));
}

void VastLoader::fetchMedia(const std::string& url, const std::string& type) {
    // A server's ad names web addresses only; a local file is played only from our own house
    // ads, inside the content folder. The refusal is the same whether or not the file exists.
    if (isFileAddress(url) && fromContent_) {
        ad_.media = videoSourcePath(url);
        if (!isRegularFileInside(ad_.media, service_.contentDir())) {
            fail(vast::ErrorCode::FileNotFound,
                 fmt::format("the media file {} is not a file of the content folder", url));
            return;
        }
        checkMedia();
        return;
    }
    if (!isWebAddress(url)) {
        fail(vast::ErrorCode::FileNotFound,
             fmt::format("the media address {} is not an http or https address", url));
        return;
    }
    ad_.media = service_.cacheDir() / cacheName(url, type);
    std::error_code error;
    // Only complete downloads ever get this name (they are renamed into place).
    if (std::filesystem::is_regular_file(ad_.media, error)) {
        checkMedia();
        return;
    }
    HttpRequest request;
    request.url = url;
    request.totalTimeout = service_.settings().mediaTimeout;
    request.maxResponseBytes = service_.settings().maxMediaBytes;
    request.downloadTo = ad_.media;
    request_ = service_.http().send(std::move(request), [this, url](const HttpResponse& r) {
        request_ = 0;
        if (!r.ok()) {
            fail(vast::ErrorCode::FileNotFound,
                 fmt::format("the media file {} did not download: {}", url,
                             r.error.empty() ? httpResultKindName(r.kind) : r.error));
            return;
        }
        checkMedia();
    });
}

void VastLoader::checkMedia() {
    // Opening a file reads its headers: done off the frame, picked up by poll().
    check_ = std::async(std::launch::async, [file = ad_.media, creative = creative_] {
        Check check;
        if (creative == Creative::Picture) {
            check.picture = loadImage(file, check.error);
            return check;
        }
        VideoDecoderOptions options;
        options.queuedFrames = 1;
        if (!VideoDecoder::open(file, options, check.error)) return check;
        check.error.clear();
        return check;
    });
}

void VastLoader::poll() {
    if (!check_.valid() || check_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    Check check = check_.get();
    if (!check.error.empty()) {
        fail(vast::ErrorCode::MediaProblem, "the media does not play: " + check.error);
        return;
    }
    ad_.picture = std::move(check.picture);
    finish();
}

void VastLoader::fail(vast::ErrorCode code, std::string message) {
    service_.track(ad_.errors, code);
    finished_ = true;
    const Done done = done_;
    done(std::nullopt, Failure{code, fmt::format("VAST error {}: {}", int(code), message)});
}

void VastLoader::finish() {
    finished_ = true;
    const Done done = done_;
    done(std::move(ad_), Failure{vast::ErrorCode::Undefined, ""});
}

}  // namespace engine
