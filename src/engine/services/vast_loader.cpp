/*
 * Turns one ad tag address into ads that are ready to play: it fetches the response, follows
 * wrappers, picks a creative for the slot's format, brings its media into the cache and tests that
 * it opens. Each response becomes a level on the levels_ stack, which carries the tracking and
 * error addresses gathered from the wrappers that led to it. tryNext() walks the candidates of the
 * top level; a failed ad comes back to it, and a level without usable ads goes to noAd(). Control
 * moves on in HTTP callbacks and in poll(), which has to be called repeatedly, as it alone picks
 * up a finished media check. The done callback receives either the ready ads or a failure.
 */
#include "engine/services/vast_loader.h"

#include "engine/core/log.h"
#include "engine/image/untrusted_picture.h"
#include "engine/media/video_decoder.h"
#include "engine/media/video_player.h"
#include "engine/net/http_client.h"
#include "engine/services/vast_mobile_ads.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>
#include <vector>

namespace engine {

namespace {

bool isFileAddress(std::string_view url) {
    return url.rfind("file://", 0) == 0;
}

// A cache file name that keeps the media's extension, so decoders that sniff names still can.
std::string cacheName(const std::string& url, const std::string& type) {
    // Kept for a type not listed below, so an unknown type still gets a valid name.
    std::string extension = ".bin";
    if (type == "video/mp4")
        extension = ".mp4";
    else if (type == "video/webm")
        extension = ".webm";
    else if (type == "image/png")
        extension = ".png";
    else if (type == "image/jpeg" || type == "image/jpg")
        extension = ".jpg";
    // The name depends on the address and the type alone, so a later load of the same media finds
    // the earlier download. Hashing also keeps slashes and query text of the address out of the
    // path.
    return md5Hex(url) + extension;
}

// The formats the picture decoders for outside input read.
bool isPictureType(const std::string& type) {
    // An exact, case-sensitive comparison: "image/PNG" is not accepted, and useInline() passes
    // over such a picture.
    return type == "image/png" || type == "image/jpeg" || type == "image/jpg";
}

// A random version 4 UUID: one per ad request chain ([TRANSACTIONID]).
std::string newTransactionId() {
    std::random_device source;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(source());
    // The version sits in the high half of byte 6: 0xab becomes 0x4b.
    bytes[6] = static_cast<unsigned char>(0x40 | (bytes[6] & 0x0f));
    // The variant sits in the top two bits of byte 8: 0xff becomes 0xbf, so this byte prints as 80
    // to bf.
    bytes[8] = static_cast<unsigned char>(0x80 | (bytes[8] & 0x3f));
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give the usual groups of 8-4-4-4-12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02x}", bytes[i]);
    }
    return out;
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    // The two vectors must be different ones: a vector may not insert a range of itself.
    to.insert(to.end(), from.begin(), from.end());
}

// `inherited` with the tracking `ad` adds to it; relative addresses resolve against `base`.
LoadedAd withTrackingOf(LoadedAd ad, const vast::Ad& from, const std::string& base) {
    // `ad` is a copy, so the level's inherited set stays as it was and the next candidate of the
    // same response starts from it again.
    append(ad.impressions, from.impressions);
    append(ad.viewable.viewable, from.viewable.viewable);
    append(ad.viewable.notViewable, from.viewable.notViewable);
    append(ad.viewable.undetermined, from.viewable.undetermined);
    if (from.linear) {
        for (const vast::Tracking& t : from.linear->tracking) {
            const std::string url = vast::resolveAddress(base, t.url);
            // Progress events go to a list of their own because they are due at an offset, not at
            // a named moment. Their offset must be set, as it is dereferenced here.
            if (t.event == "progress")
                ad.progress.emplace_back(*t.offset, url);
            else
                ad.tracking.emplace(t.event, url);
        }
        // Click tracking adds up along the chain, but the click-through address does not:
        // useInline() takes that from the final ad alone.
        append(ad.clickTracking, from.linear->clickTracking);
    }
    return ad;
}

}  // namespace

// Works in two passes: files unused for longer than maxAge go first, then the least recently used
// of the rest until the folder fits maxBytes.
void pruneMediaCache(const std::filesystem::path& folder, std::uint64_t maxBytes,
                     std::chrono::hours maxAge) {
    namespace fs = std::filesystem;
    removeUnfinishedDownloads(folder);
    struct Cached {
        fs::path path;
        fs::file_time_type used;
        std::uintmax_t size;
    };
    std::vector<Cached> kept;
    int removed = 0;
    const auto remove = [&removed](const fs::path& path) {
        // The overload with an error code does not throw; a file that can't be deleted stays and
        // is not counted.
        std::error_code error;
        if (fs::remove(path, error)) ++removed;
    };
    const auto oldest = fs::file_time_type::clock::now() - maxAge;
    std::error_code error;
    // The error code ends the loop instead of throwing, so a folder that does not exist yet simply
    // has nothing to prune.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // The status is that of the entry itself, not of a link's target, so symbolic links are
        // left alone along with subfolders.
        if (it->symlink_status(entryError).type() != fs::file_type::regular) continue;
        const auto used = it->last_write_time(entryError);
        const auto size = it->file_size(entryError);
        if (entryError) continue;
        if (used < oldest)
            remove(it->path());
        else
            kept.push_back({it->path(), used, size});
    }
    // Most recently used first, so the size limit below falls on the oldest files.
    std::sort(kept.begin(), kept.end(),
              [](const Cached& a, const Cached& b) { return a.used > b.used; });
    std::uintmax_t total = 0;
    for (const Cached& file : kept) {
        // The total only grows, so once it passes the limit every older file goes too. With a
        // limit of 100 and sizes 60, 50, 10 from newest to oldest, the totals are 60, 110, 120:
        // the first file stays and the other two go, although the last would have fitted.
        total += file.size;
        if (total > maxBytes) remove(file.path);
    }
    if (removed > 0) logf("ads: pruned {} files from the media cache {}", removed, folder.string());
}

// Loading starts here, without a separate start call. The macro values are taken once, so all
// requests of the chain carry the same ones, including the transaction id.
VastLoader::VastLoader(VastMobileAds& service, AdFormat format, std::string adTagUrl, Done done)
    : service_(service),
      serviceAlive_(service.lifetime()),
      format_(format),
      adTagUrl_(std::move(adTagUrl)),
      done_(std::move(done)),
      requestMacros_(service.macroValues(format)) {
    requestMacros_.set("TRANSACTIONID", newTransactionId());
    service_.registerLoader(this);
    Pending tag;
    tag.url = adTagUrl_;
    fetch(std::move(tag));
}

VastLoader::~VastLoader() {
    // The service may be destroyed before the loader; its lifetime token tells, and then no call
    // may go to it.
    if (!serviceAlive_.expired()) {
        service_.unregisterLoader(this);
        // The request's callback holds `this`, so it must not run once the loader is gone. A
        // request_ of 0 means that none is running.
        if (request_) service_.http().cancel(request_);
    }
    // A decode check still running finishes on its own thread; its result is dropped.
    if (check_.valid()) check_.wait();
}

// Gathers the Error addresses of the whole chain, outermost response first. It reads levels_, so
// callers take the result before they clear the stack.
std::vector<std::string> VastLoader::chainErrors() const {
    std::vector<std::string> errors;
    for (const Level& level : levels_)
        append(errors, level.errors);
    return errors;
}

void VastLoader::fetch(Pending next) {
    // Once false, this stays false for the rest of the chain: after one web address, a file
    // address in a later wrapper no longer counts as our own content.
    fromContent_ = fromContent_ && isFileAddress(next.url);
    HttpRequest request;
    request.url = service_.requestAddress(next.url, requestMacros_);
    if (fromContent_) request.localFilesRoot = service_.contentDir();
    request.totalTimeout = service_.settings().responseTimeout;
    // Connecting gets at most 5 seconds, and never more than the whole request: a total of 8000 ms
    // gives 5000, a total of 3000 ms gives 3000.
    request.connectTimeout = std::min(request.totalTimeout, std::chrono::milliseconds(5000));
    request.maxResponseBytes = service_.settings().maxResponseBytes;
    // Kept until the answer comes; onResponse() makes the new level from it. The address was read
    // above, before this move.
    pending_ = std::move(next);
    request_ = service_.http().send(std::move(request), [this](const HttpResponse& response) {
        // Cleared first, because onResponse() may start the next request and store its id here;
        // clearing afterwards would lose that id and the destructor could not cancel it.
        request_ = 0;
        onResponse(response);
    });
}

void VastLoader::onResponse(const HttpResponse& response) {
    Pending next = std::move(pending_);
    // The level is pushed before the response is judged, so that noAd() finds this response's
    // addresses and its failure on top of the stack even when nothing arrived.
    Level& level = levels_.emplace_back();
    level.url = next.url;
    level.followWrappers = next.followWrappers;
    level.fallbackOnNoAd = next.fallbackOnNoAd;
    level.errors = std::move(next.errors);
    level.inherited = std::move(next.inherited);
    if (!response.ok()) {
        // VAST has one code for an ad tag that could not be had, late or unreachable.
        level.lastFailure =
            Failure{vast::ErrorCode::Timeout,
                    fmt::format("the ad response from {} did not arrive: {}", next.url,
                                response.error.empty() ? httpResultKindName(response.kind)
                                                       : response.error)};
        noAd();
        return;
    }
    vast::ParseResult parsed = vast::parse(response.body);
    if (!parsed.document) {
        level.lastFailure =
            Failure{parsed.code,
                    fmt::format("the ad response from {} is unusable: {}", next.url, parsed.error)};
        noAd();
        return;
    }
    level.document = std::move(*parsed.document);
    const vast::Document& document = level.document;
    // Root-level Error addresses join those of the wrapper that led here, so one call reports to
    // both.
    append(level.errors, document.errors);
    for (const vast::RejectedAd& rejected : document.rejected) {
        // Each dropped ad reports to its own addresses at once. The failure is also remembered: if
        // no other ad is usable, the load ends with 101 instead of 303.
        service_.track(rejected.errors, requestMacros_, vast::ErrorCode::SchemaValidation);
        level.lastFailure = Failure{vast::ErrorCode::SchemaValidation,
                                    fmt::format("the ad response from {} holds a broken ad: {}",
                                                next.url, rejected.reason)};
    }
    const auto& ads = document.ads;
    const auto standAlone = [&](std::size_t i) { return ads[i].sequence <= 0; };
    if (!next.allowMultipleAds) {
        // The first stand-alone ad only (the first ad when there is none).
        std::size_t chosen = 0;
        // With sequences 1, 2, 0 this stops at index 2; with 1, 2 it runs off the end and falls
        // back to index 0.
        while (chosen < ads.size() && !standAlone(chosen))
            ++chosen;
        if (chosen == ads.size()) chosen = 0;
        if (!ads.empty()) level.candidates.push_back(chosen);
    } else {
        // Pod members come first (the parser sorts them), then the stand-alone ads.
        for (std::size_t i = 0; i < ads.size(); ++i)
            level.candidates.push_back(i);
        if (format_ == AdFormat::Interstitial && podLevel_ == SIZE_MAX) {
            while (level.podSize < ads.size() && !standAlone(level.podSize))
                ++level.podSize;
            if (level.podSize > 0) podLevel_ = levels_.size() - 1;
        }
    }
    tryNext();
}

bool VastLoader::inPod() const {
    return podLevel_ != SIZE_MAX;
}

// Goes on with the top level from where it stopped. Each call ends by starting a fetch, handing an
// ad to useInline(), finishing, or failing through adFailed(), noAd() or fail(). Several of these
// call back into this function or clear levels_, so `level` must not be used after them.
void VastLoader::tryNext() {
    Level& level = levels_.back();
    const bool podHere = podLevel_ == levels_.size() - 1;
    while (level.next < level.candidates.size()) {
        if (podHere && level.next >= level.podSize) {
            // The pod is over: what of it could be prepared is the break; if nothing could, a
            // stand-alone ad stands in.
            if (!ready_.empty()) {
                // At least one member is ready, so the stand-alone ads behind the pod are not
                // tried.
                finish();
                return;
            }
            podLevel_ = SIZE_MAX;
        }
        // The position advances before the ad is tried, so coming back after a failure reaches the
        // next candidate, not the same one.
        const vast::Ad& ad = level.document.ads[level.candidates[level.next++]];
        if (ad.isWrapper) {
            if (!level.followWrappers) {
                // Remembered for noAd(), which then reports the wrapper limit rather than a plain
                // lack of ads.
                level.sawBlockedWrapper = true;
                continue;
            }
            // levels_ also counts the tag's own response. If the limit were 5, wrappers in the
            // first five responses would be followed and one in the sixth refused.
            if (levels_.size() > std::size_t(kMaxWrapperDepth)) {
                // The addresses are copied before levels_.clear(), which destroys `level` and
                // `ad`.
                std::vector<std::string> errors = chainErrors();
                append(errors, ad.errors);
                service_.track(errors, requestMacros_, vast::ErrorCode::WrapperLimit);
                levels_.clear();
                fail(vast::ErrorCode::WrapperLimit,
                     fmt::format("more than {} wrappers after {}", kMaxWrapperDepth, adTagUrl_));
                return;
            }
            const std::string nextUrl = vast::resolveAddress(level.url, ad.adTagUri);
            // Only a chain that has stayed within our own content may lead to another local file;
            // one that came from the web has to stay on http or https.
            if (!fromContent_ && !isWebAddress(nextUrl)) {
                // adFailed() reports to adErrors_, so these must be this wrapper's addresses and
                // not those of an ad tried earlier.
                adErrors_ = ad.errors;
                adFailed(vast::ErrorCode::Timeout,
                         fmt::format("the wrapper from {} leads to {}, which is not an http or "
                                     "https address",
                                     level.url, nextUrl));
                return;
            }
            Pending next;
            next.url = nextUrl;
            next.followWrappers = ad.followAdditionalWrappers;
            next.allowMultipleAds = ad.allowMultipleAds;
            next.fallbackOnNoAd = ad.fallbackOnNoAd;
            next.errors = ad.errors;
            // The next response inherits what this one had inherited plus this wrapper's own
            // tracking, so the final ad reports to every wrapper on its path.
            next.inherited = withTrackingOf(level.inherited, ad, level.url);
            fetch(std::move(next));
            return;
        }
        if (format_ == AdFormat::Banner) {
            // Passed over without a report: an ad without pictures leaves no failure behind, so a
            // response of such ads alone ends as "no ad".
            if (ad.images.empty()) continue;
        } else if (!ad.linear) {
            // A full-screen slot plays linear ads only.
            const vast::ErrorCode code = ad.hasNonLinear ? vast::ErrorCode::WrongLinearity
                                                         : vast::ErrorCode::UnexpectedAdType;
            service_.track(ad.errors, requestMacros_, code);
            level.lastFailure = Failure{
                code,
                fmt::format("the ad \"{}\" from {} has no Linear creative", ad.id, level.url)};
            continue;
        }
        // Starts from the wrappers' tracking and adds the ad's own. The per-ad macros go on top of
        // the request's, so a value of one ad does not reach the next.
        current_ = withTrackingOf(level.inherited, ad, level.url);
        current_.macros = requestMacros_;
        if (ad.sequence > 0) current_.macros.set("PODSEQUENCE", std::to_string(ad.sequence));
        if (!ad.adServingId.empty()) current_.macros.set("ADSERVINGID", ad.adServingId);
        adErrors_ = ad.errors;
        useInline(ad);
        return;
    }
    // Needed when the pod fills the whole response: with two members and no stand-alone ad, the
    // loop ends before its own end-of-pod test can run.
    if (podHere && !ready_.empty()) {
        finish();
        return;
    }
    noAd();
}

void VastLoader::noAd() {
    Level& level = levels_.back();
    // The latest recorded failure is the most precise reason. Without one, a blocked wrapper
    // explains the empty result, and otherwise the response simply held no ad. This is a copy, so
    // it outlives the pop_back() below.
    Failure failure = level.lastFailure.value_or(
        level.sawBlockedWrapper
            ? Failure{vast::ErrorCode::WrapperLimit,
                      fmt::format("the response from {} holds only wrappers, which its wrapper "
                                  "does not allow to follow",
                                  level.url)}
            : Failure{vast::ErrorCode::NoAd,
                      fmt::format("no ad in the response from {}", level.url)});
    if (levels_.size() > 1) {
        // A pod member whose wrapper led nowhere gives way to the next member; a wrapper with
        // fallbackOnNoAd gives way to the other ads of its response.
        const bool podMember = podLevel_ == levels_.size() - 2;
        // Falling back needs a true "no ad" (303); a response that timed out or could not be
        // parsed does not count.
        const bool fallback = level.fallbackOnNoAd && failure.code == vast::ErrorCode::NoAd;
        if (podMember || fallback) {
            // Only the abandoned level's addresses are told, since the responses before it are
            // still in use.
            service_.track(level.errors, requestMacros_, failure.code);
            levels_.pop_back();
            // Handed down so that the cause is still known if the remaining candidates yield
            // nothing either.
            levels_.back().lastFailure = std::move(failure);
            tryNext();
            return;
        }
    }
    service_.track(chainErrors(), requestMacros_, failure.code);
    levels_.clear();
    fail(failure.code, failure.message);
}

void VastLoader::useInline(const vast::Ad& ad) {
    const std::string& base = levels_.back().url;
    if (format_ != AdFormat::Banner) {
        // tryNext() has already passed over full-screen ads without a Linear creative, so this is
        // set.
        const vast::Linear& linear = *ad.linear;
        current_.duration = linear.duration;
        current_.skipOffset = linear.skipOffset;
        current_.clickThrough = linear.clickThrough;
        const Vec2 screen = service_.screenSize();
        const vast::MediaFile* media =
            vast::chooseMediaFile(linear.mediaFiles, int(screen.x), int(screen.y));
        if (!media) {
            adFailed(vast::ErrorCode::NoSupportedMedia,
                     fmt::format("no progressive MP4 or WebM media file without an API "
                                 "framework in the ad from {}",
                                 base));
            return;
        }
        // Must come last: it can fail at once, and adFailed() then resets current_ and moves on to
        // another ad.
        fetchMedia(vast::resolveAddress(base, media->url), media->type);
        return;
    }
    for (const vast::StaticImage& image : ad.images) {
        // The first picture of a readable type is the ad's only attempt; if it fails to load, the
        // ad fails and its later pictures are not tried.
        if (!isPictureType(image.type)) continue;
        current_.clickThrough = image.clickThrough;
        append(current_.clickTracking, image.clickTracking);
        for (const vast::Tracking& t : image.tracking)
            current_.tracking.emplace(t.event, vast::resolveAddress(base, t.url));
        fetchMedia(vast::resolveAddress(base, image.url), image.type);
        return;
    }
    adFailed(vast::ErrorCode::NoSupportedMedia,
             fmt::format("no PNG or JPEG picture in the ad from {}", base));
}

void VastLoader::fetchMedia(const std::string& url, const std::string& type) {
    // Set before the first possible failure, so that error reports can already name the media
    // file.
    current_.macros.set("ASSETURI", url);
    // poll() deletes a file that does not decode only when this is set, so files of the content
    // folder are never removed.
    cached_ = false;
    // A server's ad names web addresses only; a local file is played only from our own house
    // ads, inside the content folder. The refusal is the same whether or not the file exists.
    if (isFileAddress(url) && fromContent_) {
        current_.media = videoSourcePath(url);
        if (!isRegularFileInside(current_.media, service_.contentDir())) {
            adFailed(vast::ErrorCode::FileNotFound,
                     fmt::format("the media file {} is not a file of the content folder", url));
            return;
        }
        checkMedia();
        return;
    }
    if (!isWebAddress(url)) {
        adFailed(vast::ErrorCode::FileNotFound,
                 fmt::format("the media address {} is not an http or https address", url));
        return;
    }
    current_.media = service_.cacheDir() / cacheName(url, type);
    cached_ = true;
    std::error_code error;
    // Only complete downloads ever get this name (they are renamed into place).
    if (std::filesystem::is_regular_file(current_.media, error)) {
        // Used now: the cache is pruned by the time of last use.
        std::filesystem::last_write_time(current_.media,
                                         std::filesystem::file_time_type::clock::now(), error);
        checkMedia();
        return;
    }
    HttpRequest request;
    request.url = url;
    request.totalTimeout = service_.settings().mediaTimeout;
    request.maxResponseBytes = service_.settings().maxMediaBytes;
    request.downloadTo = current_.media;
    request_ = service_.http().send(std::move(request), [this, url](const HttpResponse& r) {
        request_ = 0;
        if (!r.ok()) {
            // Running out of time reports 402, any other download failure 401.
            adFailed(r.timedOut ? vast::ErrorCode::MediaTimeout : vast::ErrorCode::FileNotFound,
                     fmt::format("the media file {} did not download: {}", url,
                                 r.error.empty() ? httpResultKindName(r.kind) : r.error));
            return;
        }
        checkMedia();
    });
}

namespace {
// Opening a file reads its headers: done off the frame on a thread, picked up by poll(). A page
// has no threads: there the check runs in poll() (a picture decodes; a video only starts loading
// into its element, whose failures come later from the player).
#ifdef __EMSCRIPTEN__
constexpr std::launch kCheckLaunch = std::launch::deferred;
#else
constexpr std::launch kCheckLaunch = std::launch::async;
#endif
}  // namespace

void VastLoader::checkMedia() {
    const AdsSettings& settings = service_.settings();
    // Everything the check needs is copied into the task, so its thread never touches the loader's
    // members.
    check_ = std::async(
        kCheckLaunch, [file = current_.media, picture = format_ == AdFormat::Banner,
                       maxPixels = settings.maxMediaPixels, maxBytes = settings.maxMediaBytes] {
            Check check;
            if (picture) {
                check.picture = loadUntrustedPicture(file, maxPixels, maxBytes, check.error);
                return check;
            }
            VideoDecoderOptions options;
            // Opening is the whole test and no playback follows, so one queued frame is enough.
            options.queuedFrames = 1;
            // Capped before the conversion, because a larger unsigned limit would not fit the
            // signed option.
            options.maxPixels = int64_t(std::min<uint64_t>(maxPixels, INT64_MAX));
            if (!VideoDecoder::open(file, options, check.error)) return check;
            // poll() takes an empty text for success, so nothing may be left in it after a
            // successful open.
            check.error.clear();
            return check;
        });
}

void VastLoader::poll() {
    // get() below leaves check_ invalid, so each result is handled once. A deferred check reports
    // "deferred" rather than "timeout", so it passes this test and runs inside get().
    if (!check_.valid() || check_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
        return;
    Check check = check_.get();
    if (!check.error.empty()) {
        // A download that does not decode would fail again on every later load.
        std::error_code error;
        // Has to happen before adFailed(), which resets current_ and with it the path.
        if (cached_) std::filesystem::remove(current_.media, error);
        adFailed(vast::ErrorCode::MediaProblem, "the media does not play: " + check.error);
        return;
    }
    current_.picture = std::move(check.picture);
    adReady();
}

void VastLoader::adFailed(vast::ErrorCode code, std::string message) {
    // A wrapper that fails over its address has no current_ yet, so the request's macros stand in
    // for the ad's.
    service_.track(adErrors_, current_.macros.values.empty() ? requestMacros_ : current_.macros,
                   code);
    levels_.back().lastFailure = Failure{code, std::move(message)};
    current_ = {};
    tryNext();
}

void VastLoader::adReady() {
    // Errors during playback concern the whole chain, so the ad takes along the addresses of every
    // response on its path and then its own.
    current_.errors = chainErrors();
    append(current_.errors, adErrors_);
    std::vector<std::string> loaded;
    // "loaded" is due now that the media has opened, so it is sent here with this ad's macros,
    // before the ad is moved away.
    for (auto [at, end] = current_.tracking.equal_range("loaded"); at != end; ++at)
        loaded.push_back(at->second);
    service_.track(loaded, current_.macros);
    ready_.push_back(std::move(current_));
    current_ = {};
    if (!inPod()) {
        finish();
        return;
    }
    // The next member of the pod.
    levels_.resize(podLevel_ + 1);
    tryNext();
}

void VastLoader::fail(vast::ErrorCode code, std::string message) {
    // The callback may destroy this loader and done_ with it, so a copy is called and no member is
    // used afterwards.
    const Done done = done_;
    done({}, Failure{code, fmt::format("VAST error {}: {}", int(code), message)});
}

void VastLoader::finish() {
    // Copied for the same reason as in fail(). Callers get here only with at least one ready ad,
    // so a list with ads in it means success and the failure passed along has an empty message.
    const Done done = done_;
    done(std::move(ready_), Failure{vast::ErrorCode::Undefined, ""});
}

}  // namespace engine
