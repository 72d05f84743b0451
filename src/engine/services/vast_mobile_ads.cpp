/*
 * Turns ad unit ids into banner, interstitial and rewarded ad objects and gives them what they
 * share: the ad tag address, macro values, tracking requests, click-through and game pausing. An
 * ad's load() starts a VastLoader, whose callback either reports a failure or hands over the
 * loaded ads. A banner shows its ad at once, while the full-screen formats keep theirs until
 * show() moves them into a view. beginFrame() drives the loaders and the delayed initialisation
 * answers on the frame loop. Ads may outlive the service, so their destructors check its lifetime
 * token before they touch it or the world.
 */
#include "engine/services/vast_mobile_ads.h"

#include "engine/core/log.h"
#include "engine/core/md5.h"
#include "engine/input/input.h"
#include "engine/net/http_client.h"
#include "engine/services/ad_views.h"
#include "engine/services/url_opener.h"
#include "engine/services/vast_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace engine {

namespace {

// The search resumes behind the inserted text, so a replacement that itself contains `what` is not
// replaced again and the loop ends. `what` must not be empty: an empty string is found at every
// position and the loop would not stop.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// ---- the three ad formats ---------------------------------------------------------------------

class VastBanner final : public BannerView {
  public:
    VastBanner(VastMobileAds& service, std::string tag, BannerSize size, BannerPosition position)
        : service_(service),
          alive_(service.lifetime()),
          tag_(std::move(tag)),
          size_(size),
          position_(position) {}
    ~VastBanner() override {
        // destroy() reaches the world through the service, so it may run only while the service
        // exists.
        if (!alive_.expired()) destroy();
    }

    void load(const AdRequest&) override {
        if (destroyed_) return;
        // Assigning a new loader destroys one still running, which cancels that load without an
        // event. A banner already on screen stays until the new ad has arrived, and also when the
        // load fails.
        loader_ = std::make_unique<VastLoader>(
            service_, AdFormat::Banner, tag_,
            [this](std::vector<LoadedAd> ads, const VastLoader::Failure& failure) {
                // Empties loader_ before any event goes out, so a handler that calls load() again,
                // or destroys the banner, does not delete the loader whose callback is running.
                // The loader dies when this callback ends, so its code must not use its own
                // members after calling it.
                std::unique_ptr<VastLoader> done = std::move(loader_);
                if (ads.empty()) {
                    emitAdEvent(events.onFailedToLoad, AdError{failure.message});
                    return;
                }
                dropView();
                GameObject* object = service_.engine().world().createObject("BannerAd");
                BannerAdView* view = object->addComponent<BannerAdView>();
                // One click gives all three events in a row, because the banner itself never
                // covers the game: opening and closing are reported together with the click.
                view->configure(service_, std::move(ads.front()), size_, position_, [this] {
                    emitAdEvent(events.onOpening);
                    emitAdEvent(events.onClicked);
                    emitAdEvent(events.onClosed);
                });
                // hide() may have been called before the ad arrived or between two loads; the new
                // view takes over that state.
                view->setVisible(!hidden_);
                view_ = view;
                // Comes last because the handler may destroy the banner; nothing of it is used
                // afterwards.
                emitAdEvent(events.onLoaded);
            });
    }
    void show() override {
        hidden_ = false;
        if (BannerAdView* view = view_.get()) view->setVisible(true);
    }
    void hide() override {
        hidden_ = true;
        if (BannerAdView* view = view_.get()) view->setVisible(false);
    }
    void destroy() override {
        destroyed_ = true;
        // The loader goes before the view, so no late result can put a new view on screen.
        // destroyed_ then makes later load() calls do nothing.
        loader_.reset();
        dropView();
    }

  private:
    void dropView() {
        // Removes the whole object and not just the component, since load() created the object for
        // this view alone.
        if (BannerAdView* view = view_.get()) service_.engine().world().destroy(view->gameObject());
        view_.reset();
    }

    VastMobileAds& service_;
    std::weak_ptr<int> alive_;
    std::string tag_;
    BannerSize size_;
    BannerPosition position_;
    // Set only while a load is running.
    std::unique_ptr<VastLoader> loader_;
    Ref<BannerAdView> view_;
    // What the game last asked for, kept apart from the view so that it holds while there is none.
    bool hidden_ = false;
    bool destroyed_ = false;
};

// What interstitials and rewarded videos share: one loaded video ad, shown once.
// What interstitials and rewarded videos share: one loaded video ad (an interstitial: a pod of
// them), shown once. A loaded ad that is dropped unshown reports notUsed.
class VastFullScreen {
  public:
    VastFullScreen(VastMobileAds& service, AdFormat format, std::string tag)
        : service_(service), alive_(service.lifetime()), format_(format), tag_(std::move(tag)) {}
    ~VastFullScreen() {
        // The engine going down takes the view with its world; there is nobody left to tell.
        if (alive_.expired()) return;
        // Sends tracking through the service, so it has to stay behind the lifetime check.
        dropUnused();
        // An ad going away takes its view off the screen without reporting to anyone.
        if (FullScreenAdView* view = view_.get()) view->abandon();
    }

    // The loader's callback keeps a reference to `events`, which must therefore outlive this
    // object. It does in both owners: they inherit `events`, and a base class is destroyed after
    // the members of the derived one.
    void load(AdEvents& events) {
        // An ad still waiting is given up at once, so isLoaded() is false until the new load
        // succeeds, and stays false if it fails.
        dropUnused();
        loader_ = std::make_unique<VastLoader>(
            service_, format_, tag_,
            [this, &events](std::vector<LoadedAd> ads, const VastLoader::Failure& failure) {
                // Held locally for the same reason as in the banner: a handler may start the next
                // load or destroy the ad while this callback runs.
                std::unique_ptr<VastLoader> done = std::move(loader_);
                if (ads.empty()) {
                    emitAdEvent(events.onFailedToLoad, AdError{failure.message});
                    return;
                }
                ads_ = std::move(ads);
                emitAdEvent(events.onLoaded);
            });
    }
    bool isLoaded() const { return !ads_.empty(); }
    // False when nothing is loaded. The callbacks may destroy this object.
    bool show(FullScreenAdView::Callbacks callbacks) {
        if (ads_.empty()) return false;
        // Takes the ads out before the view exists. isLoaded() is then already false inside the
        // callbacks, a second show() cannot replay them, and dropUnused() does not report shown
        // ads as notUsed.
        std::vector<LoadedAd> ads = std::move(ads_);
        ads_.clear();
        const bool rewarded = format_ == AdFormat::Rewarded;
        GameObject* object =
            service_.engine().world().createObject(rewarded ? "RewardedAd" : "InterstitialAd");
        FullScreenAdView* view = object->addComponent<FullScreenAdView>();
        // Stored before configure(), because a callback fired from there may destroy this object:
        // the destructor then finds the view to abandon, and no member is used after the call.
        view_ = view;
        view->configure(service_, std::move(ads), rewarded, std::move(callbacks));
        return true;
    }

  private:
    // Each ad of a pod reports for itself, with its own macros. Nothing is sent when no ad is
    // waiting, so calling it repeatedly does no harm.
    void dropUnused() {
        for (const LoadedAd& ad : ads_)
            service_.trackEvent(ad, "notUsed");
        ads_.clear();
    }

    VastMobileAds& service_;
    std::weak_ptr<int> alive_;
    AdFormat format_;
    std::string tag_;
    std::unique_ptr<VastLoader> loader_;
    std::vector<LoadedAd> ads_;
    Ref<FullScreenAdView> view_;
};

// Maps the view's callbacks to interstitial events. show() with nothing loaded sends no event,
// while an ad that fails to play still sends onClosed, so a game waiting for the end of the ad
// goes on.
class VastInterstitial final : public InterstitialAd {
  public:
    VastInterstitial(VastMobileAds& service, std::string tag)
        : ad_(service, AdFormat::Interstitial, std::move(tag)) {}
    void load(const AdRequest&) override { ad_.load(events); }
    bool isLoaded() const override { return ad_.isLoaded(); }
    void show() override {
        FullScreenAdView::Callbacks callbacks;
        callbacks.onOpened = [this] { emitAdEvent(events.onOpening); };
        callbacks.onClicked = [this] { emitAdEvent(events.onClicked); };
        // An interstitial that does not play is over at once.
        callbacks.onFailed = [this](const std::string&) { emitAdEvent(events.onClosed); };
        callbacks.onClosed = [this] { emitAdEvent(events.onClosed); };
        ad_.show(std::move(callbacks));
    }

  private:
    VastFullScreen ad_;
};

// Unlike an interstitial, it reports both an ad that does not play and a show() with nothing
// loaded through onFailedToShow, with different messages. The reward has its own event, separate
// from closing.
class VastRewarded final : public RewardedAd {
  public:
    VastRewarded(VastMobileAds& service, std::string tag)
        : ad_(service, AdFormat::Rewarded, std::move(tag)) {}
    void load(const AdRequest&) override { ad_.load(events); }
    bool isLoaded() const override { return ad_.isLoaded(); }
    void show() override {
        FullScreenAdView::Callbacks callbacks;
        callbacks.onOpened = [this] { emitAdEvent(events.onOpening); };
        callbacks.onEarnedReward = [this] { emitAdEvent(onUserEarnedReward); };
        callbacks.onClicked = [this] { emitAdEvent(events.onClicked); };
        callbacks.onFailed = [this](const std::string& reason) {
            emitAdEvent(onFailedToShow, AdError{"the video does not play: " + reason});
        };
        callbacks.onClosed = [this] { emitAdEvent(events.onClosed); };
        // A false result comes before any callback could run, so this object still exists and may
        // send the event.
        if (!ad_.show(std::move(callbacks)))
            emitAdEvent(onFailedToShow, AdError{"no rewarded video is loaded"});
    }

  private:
    VastFullScreen ad_;
};

}  // namespace

// ---- the service ------------------------------------------------------------------------------

VastMobileAds::VastMobileAds(Engine& engine, HttpClient& http, Options options)
    : EngineSystem(engine), http_(http), options_(std::move(options)) {
    // The error_code overload does not throw: without a cache folder the service still starts and
    // only logs the problem.
    std::error_code error;
    std::filesystem::create_directories(options_.cacheDir, error);
    if (error)
        logErrorf("ads: cannot create the media cache {}: {}", options_.cacheDir.string(),
                  error.message());
    // Runs before any loader can register with this service, so none of its loads has a file in
    // the cache yet.
    pruneMediaCache(options_.cacheDir, options_.settings.maxCacheBytes,
                    options_.settings.maxCacheAge);
}

VastMobileAds::~VastMobileAds() = default;

void VastMobileAds::initialize(std::function<void(const InitializationStatus&)> onComplete) {
    // Reported from the next frame, as every other event of the service.
    pendingInitializations_.push_back(std::move(onComplete));
}

void VastMobileAds::setTestDeviceIds(std::vector<std::string> deviceIds) {
    // isTestDevice() compares exactly, so ids are stored in lower case ("AB12" becomes "ab12") and
    // md5Hex() has to return lower case too. The lambda takes unsigned char because std::tolower
    // is undefined for negative values.
    for (std::string& id : deviceIds)
        std::transform(id.begin(), id.end(), id.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
    // Replaces the earlier list instead of adding to it, and comes before the log line, which asks
    // isTestDevice().
    testDeviceIds_ = std::move(deviceIds);
    if (const std::string id = deviceId(); !id.empty())
        logf("ads: this device's test id is {}{}", id, isTestDevice() ? " (listed: test ads)" : "");
}

std::unique_ptr<BannerView> VastMobileAds::createBanner(const std::string& adUnitId,
                                                        BannerSize size, BannerPosition position) {
    // The address is built once, here. Test device ids or an installation id set later reach only
    // ads created after that, not a reload of this one. The same holds for the other two formats.
    return std::make_unique<VastBanner>(*this, adTagUrl(adUnitId, "banner"), size, position);
}

std::unique_ptr<InterstitialAd> VastMobileAds::createInterstitial(const std::string& adUnitId) {
    return std::make_unique<VastInterstitial>(*this, adTagUrl(adUnitId, "interstitial"));
}

std::unique_ptr<RewardedAd> VastMobileAds::createRewarded(const std::string& adUnitId) {
    return std::make_unique<VastRewarded>(*this, adTagUrl(adUnitId, "rewarded"));
}

void VastMobileAds::beginFrame() {
    // Moved out first, so a callback that calls initialize() again is queued for the next frame
    // and does not change the list being walked.
    auto initializations = std::move(pendingInitializations_);
    pendingInitializations_.clear();
    for (auto& onComplete : initializations)
        if (onComplete) onComplete({{"vast", AdapterState::Ready}});
    // A loader may finish, and its owner drop it or start another, while this runs.
    const std::vector<VastLoader*> loaders = loaders_;
    // Walks the copy but looks each pointer up in the live list before using it, since an earlier
    // poll() may have led to that loader's destruction.
    for (VastLoader* loader : loaders)
        if (std::find(loaders_.begin(), loaders_.end(), loader) != loaders_.end()) loader->poll();
}

// Worked out on every call, because the installation id can become known later. An unknown id
// gives an empty string and not the MD5 of one, which would be the same on every device.
std::string VastMobileAds::deviceId() const {
    const std::string installation = options_.installationId ? options_.installationId() : "";
    return installation.empty() ? "" : md5Hex(installation);
}

bool VastMobileAds::isTestDevice() const {
    const std::string id = deviceId();
    // While the id is unknown the device is no test device, even if the list holds an empty entry.
    return !id.empty() &&
           std::find(testDeviceIds_.begin(), testDeviceIds_.end(), id) != testDeviceIds_.end();
}

// Fills the settings' template; placeholders it does not contain are simply skipped. For unit
// "home", format "banner" and a device not listed for tests, "u={unit}&f={format}&t={test}"
// becomes "u=home&f=banner&t=0".
std::string VastMobileAds::adTagUrl(const std::string& adUnitId, std::string_view format) const {
    std::string url = options_.settings.adTagTemplate;
    replaceAll(url, "{unit}", percentEncode(adUnitId, false));
    replaceAll(url, "{format}", format);
    replaceAll(url, "{test}", isTestDevice() ? "1" : "0");
    replaceAll(url, "{content}",
               percentEncode(std::filesystem::absolute(options_.contentDir).string(), true));
    return url;
}

Vec2 VastMobileAds::screenSize() const {
    // Raises each side to at least 1, so a window of 0 x 720 counts as 1 x 720 and callers never
    // get a zero size.
    return glm::max(Input::of(engine()).screenSize(), Vec2(1.0f));
}

vast::MacroValues VastMobileAds::macroValues(AdFormat format) const {
    vast::MacroValues macros;
    macros.set("LIMITADTRACKING", options_.settings.limitAdTracking ? "1" : "0");
    if (!options_.applicationId.empty()) macros.set("APPBUNDLE", options_.applicationId);
    macros.set("CLIENTUA", "Blastline/" BLASTLINE_VERSION);
    macros.set("SERVERSIDE", "0");
    macros.set("BREAKPOSITION", "4");  // stand-alone: no content around the ad
    const Vec2 screen = screenSize();
    // The casts drop fractions: 1279.5 x 720 is sent as 1279 and 720.
    macros.values["PLAYERSIZE"] = {std::to_string(int(screen.x)), std::to_string(int(screen.y))};
    // VAST 2.0, 3.0, 4.0, 4.1 and 4.2, in-line and wrapper (AdCOM creative subtypes).
    macros.values["VASTVERSIONS"] = {"2", "3", "5", "6", "7", "8", "11", "12", "13", "14"};
    macros.values["APIFRAMEWORKS"] = {};  // no ad code is run
    if (!options_.settings.storePage.empty()) macros.set("STOREURL", options_.settings.storePage);
    if (format == AdFormat::Banner) {
        macros.values["MEDIAMIME"] = {"image/png", "image/jpeg", "image/gif", "image/bmp"};
        macros.set("CLICKTYPE", "1");  // the whole strip
    } else {
        macros.values["MEDIAMIME"] = {"video/mp4", "video/webm"};
        macros.set("CLICKTYPE", "2");      // the "Learn more" button
        macros.set("PLACEMENTTYPE", "5");  // interstitial (AdCOM video placement subtype)
        macros.values["PLAYERCAPABILITIES"] = {"skip", "mute", "autoplay", "fullscreen"};
        // The sound switch is read when the values are built; a later change does not alter them.
        // A rewarded ad with sound off gets "mautoplayed" and "optin".
        std::vector<std::string> inventory = {soundEnabled() ? "autoplayed" : "mautoplayed"};
        if (format == AdFormat::Rewarded) inventory.push_back("optin");
        macros.values["INVENTORYSTATE"] = std::move(inventory);
    }
    // Known to the system, but not ours to pass on.
    macros.withheld = {"IFA", "IFATYPE", "DEVICEIP", "LATLONG"};
    return macros;
}

namespace {

// Works on its own copy, so the values shared by an ad's requests never keep an old time or
// number.
vast::MacroValues withTimeMacros(vast::MacroValues macros, std::mt19937& cacheBuster) {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    macros.set("TIMESTAMP", vast::macroTimestamp(now));
    // The remainder has at most eight digits and the format pads it to exactly eight: 1200000042
    // gives 42, sent as "00000042".
    macros.set("CACHEBUSTING", fmt::format("{:08}", cacheBuster() % 100000000u));
    return macros;
}

}  // namespace

std::string VastMobileAds::requestAddress(std::string_view url, const vast::MacroValues& macros) {
    return vast::fillMacros(url, withTimeMacros(macros, cacheBuster_));
}

void VastMobileAds::track(const std::vector<std::string>& addresses,
                          const vast::MacroValues& macros, std::optional<vast::ErrorCode> code) {
    // Filled once per call, so all addresses of one event carry the same time and cache buster.
    vast::MacroValues filled = withTimeMacros(macros, cacheBuster_);
    if (code) filled.set("ERRORCODE", std::to_string(int(*code)));
    for (const std::string& address : addresses) {
        // Tests the address as the ad gave it, before its macros are filled in.
        if (!isWebAddress(address)) continue;
        HttpRequest request;
        request.url = vast::fillMacros(address, filled);
        // Bounds what a slow or talkative server can cost: ten seconds in total and 64 KiB of
        // reply.
        request.totalTimeout = std::chrono::milliseconds(10000);
        request.maxResponseBytes = 64 * 1024;
        // Nobody waits for a tracking pixel; a failure costs one count on the ad server.
        http_.send(std::move(request), [](const HttpResponse&) {});
    }
}

void VastMobileAds::trackEvent(const LoadedAd& ad, std::string_view event,
                               const vast::MacroValues* macros) {
    std::vector<std::string> addresses;
    // An event may have several addresses; the multimap returns them in the order they were added.
    // An event without addresses sends nothing.
    for (auto [at, end] = ad.tracking.equal_range(std::string(event)); at != end; ++at)
        addresses.push_back(at->second);
    // Values passed by the caller replace the ad's own and are not merged with them, so they must
    // be complete.
    track(addresses, macros ? *macros : ad.macros);
}

void VastMobileAds::openClickThrough(const std::string& address) {
    // A handler that is set takes over completely: a refused address is logged and does not fall
    // through to the system's opener.
    if (options_.openAddress) {
        if (isOpenableWebAddress(address))
            options_.openAddress(address);
        else
            logErrorf("ads: refused to open \"{}\": only http and https addresses are opened",
                      address);
        return;
    }
    UrlOpener().open(address);
}

void VastMobileAds::fullScreenOpened() {
    // Counts every opening, even with pausing off, so that openings and closings stay balanced.
    // Only the first one saves the time scale; a second would save the 0 set by the first. With a
    // scale of 0.5, two openings and two closings save 0.5 once and restore it at the last
    // closing.
    if (fullScreenShowing_++ > 0 || !pauseWhileShowing_) return;
    timeScaleBeforeAd_ = engine().time().timeScale;
    engine().time().timeScale = 0.0f;
}

void VastMobileAds::fullScreenClosed() {
    // The test for zero comes first, so a surplus closing neither makes the count negative nor
    // touches the time scale.
    if (fullScreenShowing_ == 0 || --fullScreenShowing_ > 0 || !pauseWhileShowing_) return;
    engine().time().timeScale = timeScaleBeforeAd_;
}

void VastMobileAds::registerLoader(VastLoader* loader) {
    // The list does not own the loaders: each must be taken out before it is destroyed, or
    // beginFrame() would call a dead object.
    loaders_.push_back(loader);
}

void VastMobileAds::unregisterLoader(VastLoader* loader) {
    // Does nothing for a loader that is not listed, and may run during beginFrame(), which walks a
    // copy.
    loaders_.erase(std::remove(loaders_.begin(), loaders_.end(), loader), loaders_.end());
}

MobileAdsService* mobileAdsService(const Engine& engine) {
    // Looks up the concrete class and returns it as its interface; a null result stays null
    // through the conversion.
    return engine.system<VastMobileAds>();
}

}  // namespace engine
