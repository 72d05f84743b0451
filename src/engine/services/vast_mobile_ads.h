#pragma once

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/md5.h"
#include "engine/services/ads_settings.h"
#include "engine/services/mobile_ads.h"
#include "engine/services/vast.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace engine {

class HttpClient;
class VastLoader;
struct LoadedAd;
enum class AdFormat;

// The mobile ads service on this platform: ads come from VAST ad tags (one per ad unit, from the
// settings' template) over the HTTP client; the banner is a picture strip at the top or bottom
// of the screen, interstitials and rewarded videos play full screen through the video player.
// Runs as an engine system on the main thread; its callbacks and ad events come from the frame
// loop (HTTP completions, the ad views' updates).
class VastMobileAds final : public EngineSystem, public MobileAdsService {
  public:
    struct Options {
        AdsSettings settings;
        std::filesystem::path contentDir;
        // The running app's identifier ([APPBUNDLE]).
        std::string applicationId;
        // Downloaded media, one file per address; complete files only.
        std::filesystem::path cacheDir;
        // This installation's id (from remote configuration); empty while not known.
        std::function<std::string()> installationId;
        // The game's sound switch; null: sound on.
        std::function<bool()> soundEnabled;
        // Opens a click-through address; null: the system's opener.
        std::function<void(const std::string&)> openAddress;
    };

    // Built for `engine` and registered there.
    VastMobileAds(Engine& engine, HttpClient& http, Options options);
    ~VastMobileAds() override;

    // MobileAdsService
    void initialize(std::function<void(const InitializationStatus&)> onComplete) override;
    void setTestDeviceIds(std::vector<std::string> deviceIds) override;
    void setPauseAppWhileAdShows(bool pause) override { pauseWhileShowing_ = pause; }
    std::unique_ptr<BannerView> createBanner(const std::string& adUnitId, BannerSize size,
                                             BannerPosition position) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;
    std::unique_ptr<RewardedAd> createRewarded(const std::string& adUnitId) override;

    // The game's sound switch and the installation id, once the game can tell them.
    void setSoundSwitch(std::function<bool()> soundEnabled) {
        options_.soundEnabled = std::move(soundEnabled);
    }
    void setInstallationIdSource(std::function<std::string()> installationId) {
        options_.installationId = std::move(installationId);
    }

    // EngineSystem: hands out the initialisation result and finishes loaders' media checks.
    void beginFrame() override;

    // This device's id for test ads: the MD5 of the installation id (empty while unknown).
    std::string deviceId() const;
    bool isTestDevice() const;
    // The ad tag address of `adUnitId` for `format` ("banner", "interstitial", "rewarded").
    std::string adTagUrl(const std::string& adUnitId, std::string_view format) const;

    // Used by the ads and their views.
    HttpClient& http() { return http_; }
    const AdsSettings& settings() const { return options_.settings; }
    const std::filesystem::path& cacheDir() const { return options_.cacheDir; }
    const std::filesystem::path& contentDir() const { return options_.contentDir; }
    Vec2 screenSize() const;
    bool soundEnabled() const { return !options_.soundEnabled || options_.soundEnabled(); }
    // The request and tracking macro values of `format`'s ads on this device: what a request
    // and every pixel of its ads share.
    vast::MacroValues macroValues(AdFormat format) const;
    // `url` with its macros filled in (time and cache buster fresh), for an ad request.
    std::string requestAddress(std::string_view url, const vast::MacroValues& macros);
    // Fires each http or https address once, its macros filled in ([ERRORCODE] with `code`);
    // replies are not waited for. Other addresses (file://, about:blank) are never requested.
    void track(const std::vector<std::string>& addresses, const vast::MacroValues& macros,
               std::optional<vast::ErrorCode> code = std::nullopt);
    // Fires the Tracking addresses of `event` of `ad`, with its macros or `macros`.
    void trackEvent(const LoadedAd& ad, std::string_view event,
                    const vast::MacroValues* macros = nullptr);
    // Opens an http or https click-through address.
    void openClickThrough(const std::string& address);
    // Full-screen ads pause game time while they show (when asked to) and resume it after.
    void fullScreenOpened();
    void fullScreenClosed();
    // Expires with the service: ads and views that outlive it (the engine going down) then
    // leave the service, the HTTP client and the world alone.
    std::weak_ptr<int> lifetime() const { return lifetime_; }
    void registerLoader(VastLoader* loader);
    void unregisterLoader(VastLoader* loader);

  private:
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    HttpClient& http_;
    Options options_;
    std::vector<std::string> testDeviceIds_;
    bool pauseWhileShowing_ = false;
    int fullScreenShowing_ = 0;
    float timeScaleBeforeAd_ = 1.0f;
    std::vector<std::function<void(const InitializationStatus&)>> pendingInitializations_;
    std::vector<VastLoader*> loaders_;
    // Its own generator: the game's seeded one must not move when ads track.
    std::mt19937 cacheBuster_{std::random_device{}()};
};

// The ads service of `engine`, or null when none is installed.
MobileAdsService* mobileAdsService(const Engine& engine);

}  // namespace engine
