#pragma once

#include "engine/app/platform.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/ads_settings.h"
#include "engine/services/review_service.h"
#include "engine/services/vast_mobile_ads.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// $XDG_DATA_HOME/blastline, else ~/.local/share/blastline; empty when neither variable is set.
std::filesystem::path defaultDataDir();

struct AppOptions {
    uint64_t seed = EngineOptions{}.seed;
    std::filesystem::path dataDir = defaultDataDir();
    std::filesystem::path contentDir = BLASTLINE_DEFAULT_CONTENT;
    std::string configUrl;     // --config-url
    std::string analyticsUrl;  // --analytics-url
    // Builds the HTTP client; empty: the libcurl client.
    std::function<std::unique_ptr<HttpClient>()> makeHttpClient;
    std::filesystem::path logFile;  // empty: no log file
    bool consoleLog = true;
};

// The engine as the game runs it: log sinks, the engine with the platform installed
// (installPlatform), and the content library as its scene source. The sinks are removed again
// when it goes.
class AppSetup {
  public:
    // Null with `error` when the content directory is missing or the log file cannot be opened.
    static std::unique_ptr<AppSetup> create(const AppOptions& options, std::string& error);
    ~AppSetup();
    AppSetup(const AppSetup&) = delete;
    AppSetup& operator=(const AppSetup&) = delete;

    Engine& engine() { return *engine_; }
    ContentLibrary& content() { return *content_; }
    // False with `error` once a line could not be written to the log file (a full disk): the
    // run then ends failed, since its log is incomplete.
    bool logWritten(std::string& error) const;

  private:
    AppSetup() = default;

    std::vector<std::shared_ptr<LogSink>> sinks_;
    std::shared_ptr<FileSink> logFile_;  // null without --log
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<ContentLibrary> content_;
};

// Adds the simulation systems the game needs beside the presentation's input, UI and renderer:
// physics (settings from the content directory), animation, cameras (after animation) and sound
// (SDL's dummy driver when headless) the store review service and the ads service (its media cache
// in the data directory). False with `error` when the physics settings are unusable.
bool installGameSystems(Engine& engine, bool headless, std::string& error);

// The content's ads and review settings (content/settings/ads.json); a bad file is reported and
// the built-in settings are used.
AdsSettings loadAdsSettings(const Engine& engine);

// Makes SIGTERM and SIGINT stop the run loops after the frame under way, so the run ends as it
// does at its frame count: the screenshot is written and the store closed with everything
// flushed. SDL is told to keep its own handlers out, which would turn the signals into window
// events that a headless run never reads.
void installStopSignalHandlers();
// The stop signal received since, or 0.
int stopSignalReceived();

// The frame length of runs that must play the same on every machine.
inline constexpr float kFixedFrameSeconds = 1.0f / 60.0f;

// Steps the engine at a fixed 1/60 s per frame as fast as the machine allows, until `frames`
// frames have run (when given), the game asks to quit or a stop signal arrives. Returns the
// number of frames run. With `counting`, only the frames after which it answers true count.
uint64_t runHeadless(Engine& engine, std::optional<uint64_t> frames,
                     const std::function<bool()>& counting = {});

}  // namespace engine
