/*
 * Assembles an engine from options, fits it with the game's systems and steps it without waiting
 * on a clock. AppSetup::create registers log sinks, then builds the engine, its platform and the
 * content library, and the destructor takes them apart in reverse. installGameSystems looks up
 * HttpClient in the engine it is given and does not add one, so the client must be there
 * beforehand. The signal handler and the run loop share one process-wide variable: the handler
 * stores the signal's number and the loop polls it between frames.
 */
#include "engine/app/app.h"

#include "engine/anim/animation.h"
#include "engine/app/app_identity.h"
#include "engine/audio/audio.h"
#include "engine/cameras/cameras.h"
#include "engine/net/http_client.h"
#include "engine/physics/physics.h"
#include "engine/services/platform_services_system.h"

#include <fmt/format.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>

namespace engine {

namespace fs = std::filesystem;

fs::path defaultDataDir() {
    // A variable set to an empty string counts as unset; otherwise an empty XDG_DATA_HOME would
    // give the relative path "blastline".
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "blastline";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "blastline";
    return {};
}

std::unique_ptr<AppSetup> AppSetup::create(const AppOptions& options, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(options.contentDir, ec)) {
        error = fmt::format("content directory {} does not exist", options.contentDir.string());
        return nullptr;
    }
    if (options.dataDir.empty()) {
        error = "no data directory: pass --data-dir, or set XDG_DATA_HOME or HOME";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // runs the destructor on a partly filled object.
    std::unique_ptr<AppSetup> app(new AppSetup());
    if (!options.logFile.empty()) {
        auto file = std::make_shared<FileSink>(options.logFile.string());
        if (!file->isOpen()) {
            error = fmt::format("cannot open log file {}", options.logFile.string());
            return nullptr;
        }
        // This second reference lets logWritten ask the file sink for its failure after sinks_ has
        // taken the other one.
        app->logFile_ = file;
        app->sinks_.push_back(std::move(file));
    }
    if (options.consoleLog) app->sinks_.push_back(std::make_shared<ConsoleSink>());
    // Sinks go in before the engine is built, so that lines logged during its construction reach
    // them.
    for (auto& sink : app->sinks_)
        Log::addSink(sink);

    EngineOptions engineOptions;
    engineOptions.seed = options.seed;
    engineOptions.dataDir = options.dataDir;
    engineOptions.contentDir = options.contentDir;
    app->engine_ = std::make_unique<Engine>(std::move(engineOptions));
    PlatformOptions platform;
    platform.configUrl = options.configUrl;
    platform.analyticsUrl = options.analyticsUrl;
    platform.makeHttpClient = options.makeHttpClient;
    installPlatform(*app->engine_, platform);
    app->content_ = std::make_unique<ContentLibrary>(app->engine_->world(), options.contentDir);
    app->engine_->scenes().setSource(app->content_.get());
    return app;
}

bool AppSetup::logWritten(std::string& error) const {
    if (!logFile_ || logFile_->failure().empty()) return true;
    error = logFile_->failure();
    return false;
}

AppSetup::~AppSetup() {
    // The scenes hold a raw pointer to the library, so it is cleared before the library goes. The
    // library was built on the engine's world and therefore goes before the engine; the sinks stay
    // until last to catch shutdown messages. engine_ is null when create gave up on the log file.
    if (engine_) engine_->scenes().setSource(nullptr);
    content_.reset();
    engine_.reset();
    for (auto& sink : sinks_)
        Log::removeSink(sink);
}

bool installGameSystems(Engine& engine, bool headless, std::string& error) {
    // Loaded first, so a failure returns before any system has been added.
    auto physics = PhysicsWorld::fromContent(engine.options().contentDir, error);
    if (!physics) return false;
    engine.addSystem(std::move(physics));
    // Cameras look at this frame's animated poses.
    engine.addSystem(std::make_unique<AnimationSystem>());
    engine.addSystem(std::make_unique<CameraSystem>());
    engine.addSystem(std::make_unique<AudioSystem>(headless));
    // Cross-promotion videos download into the data directory; a run killed mid-download left
    // its part behind.
    removeUnfinishedDownloads(engine.options().dataDir);
    VastMobileAds::Options ads;
    ads.settings = loadAdsSettings(engine);
    ads.contentDir = engine.options().contentDir;
    ads.cacheDir = engine.options().dataDir / "ad_cache";
    ads.applicationId = std::string(kApplicationIdentifier);
    // The device's test id comes from the configuration service's installation.
    ads.installationId = [&engine] {
        // Looked up at each call, not at installation. The engine is captured by reference and
        // must outlive this callback.
        RemoteConfigService* config =
            engine.get<PlatformServicesSystem>().services().remoteConfig();
        return config ? config->installationId() : std::string();
    };
    // Reads ads.settings, so it has to precede the move of ads below.
    engine.addSystem(
        std::make_unique<InGameReviewService>(ads.settings.storePage, ads.settings.reviewMinDays));
    engine.addSystem(
        std::make_unique<VastMobileAds>(engine, engine.get<HttpClient>(), std::move(ads)));
    return true;
}

AdsSettings loadAdsSettings(const Engine& engine) {
    AdsSettings settings;
    std::string error;
    if (!AdsSettings::load(engine.options().contentDir / "settings" / "ads.json", settings, error))
        logErrorf("ads: {}; the built-in settings are used", error);
    return settings;
}

namespace {
// A volatile sig_atomic_t is a type that a signal handler may portably write.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void recordStopSignal(int signal) {
    stopSignal = signal;
}
}  // namespace

void installStopSignalHandlers() {
    // SDL reads this hint when it starts up, so this function has to run before SDL is
    // initialised.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = recordStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int stopSignalReceived() {
    // Nothing resets the value: after a stop signal, a later runHeadless in the same process
    // returns 0 without stepping.
    return stopSignal;
}

uint64_t runHeadless(Engine& engine, std::optional<uint64_t> frames,
                     const std::function<bool()>& counting) {
    // Game time runs far ahead of the wall clock here; waits on servers must not.
    engine.measureDeadlinesInWallTime();
    uint64_t count = 0;
    // The conditions are tested before each frame, so a limit of 0 runs nothing. The limit applies
    // to counted frames: with frames = 3 and counting false for the first 10, 13 frames are
    // stepped and 3 returned. If counting never answers true, only a quit request or a signal ends
    // the loop.
    while (!engine.quitRequested() && !stopSignalReceived() && (!frames || count < *frames)) {
        engine.step(kFixedFrameSeconds);
        if (!counting || counting()) ++count;
    }
    return count;
}

}  // namespace engine
