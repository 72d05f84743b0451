// Frame times of the level scene while ads load and while a video ad plays on top of it.
//
// Loads the real MyLevel scene headless (physics, animation, UI, sound on the dummy driver),
// starts play, then measures the wall time of each 1/60 s frame in three phases: the level
// alone; the level while rewarded video ads load (VAST fetch and 1.3 MB media download from an
// HTTP server on 127.0.0.1, then the decode check); the level while the house video ad plays
// over it (the game is left running under the ad, the costlier case). Decoding runs on the
// video player's own thread; for comparison the bench also times decoding the same video on
// one thread, which is what every frame would pay if it decoded in the frame loop.
//
//   build/bench/ads_frame [--frames N]

#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/image/image.h"
#include "engine/media/video_decoder.h"
#include "engine/net/http_client.h"
#include "engine/services/ad_views.h"
#include "engine/services/vast_mobile_ads.h"
#include "game/game_manager.h"

#include <fmt/format.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
    double mean, p50, p95, p99, max;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()), at(0.5), at(0.95),
            at(0.99), ms.back()};
}

void print(const char* phase, const Figures& f, const Figures& base) {
    fmt::print(
        "{:<28} mean {:6.3f} ms  p50 {:6.3f}  p95 {:6.3f}  p99 {:6.3f}  max {:6.3f}   "
        "mean x{:.2f}  p99 x{:.2f}\n",
        phase, f.mean, f.p50, f.p95, f.p99, f.max, f.mean / base.mean, f.p99 / base.p99);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::max(60, atoi(argv[2]));

    const fs::path content = BLASTLINE_DEFAULT_CONTENT;
    std::string pattern = (fs::temp_directory_path() / "blastline-bench-ads-XXXXXX").string();
    const fs::path data = mkdtemp(pattern.data());

    // The ad server: the house ad's VAST with its media behind a numbered address, so every
    // load downloads the video anew.
    const std::string video = readFile(content / "ads" / "house_video.mp4");
    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    server.Get(R"(/vast/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        std::string xml = readFile(content / "ads" / "rewarded.xml");
        const std::string media = "house_video.mp4";
        xml.replace(xml.find(media), media.size(),
                    base + "/media/" + std::string(request.matches[1]) + ".mp4");
        response.set_content(xml, "application/xml");
    });
    server.Get(R"(/media/\d+\.mp4)", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(video, "video/mp4");
    });
    std::thread serverThread([&] { server.listen_after_bind(); });

    engine::AppOptions options;
    options.dataDir = data;
    options.consoleLog = false;
    std::string error;
    auto app = engine::AppSetup::create(options, error);
    engine::PresentationOptions presentationOptions;
    presentationOptions.headless = true;
    auto presentation =
        app ? engine::Presentation::start(app->engine(), presentationOptions, error) : nullptr;
    if (!presentation || !engine::installGameSystems(app->engine(), true, error) ||
        !app->engine().scenes().loadNow("MyLevel", error)) {
        fmt::print(stderr, "ads_frame: {}\n", error);
        server.stop();
        serverThread.join();
        return 1;
    }
    engine::Engine& e = app->engine();
    auto* ads = e.system<engine::VastMobileAds>();
    ads->setPauseAppWhileAdShows(false);
    if (GameManager* game = GameManager::instance.get())
        game->ChangeState(GameManager::State::PLAY);

    auto timeFrame = [&] {
        const auto start = Clock::now();
        e.step(engine::kFixedFrameSeconds);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (int i = 0; i < 60; ++i)
        timeFrame();

    std::vector<double> level;
    for (int i = 0; i < frames; ++i)
        level.push_back(timeFrame());

    // Loads one after another through the real service, for as many frames.
    std::vector<double> loading;
    int loads = 0;
    int failures = 0;
    {
        std::unique_ptr<engine::RewardedAd> ad;
        bool busy = false;
        engine::VastMobileAds::Options loaderOptions;
        loaderOptions.settings.adTagTemplate = base + "/vast/{unit}";
        loaderOptions.contentDir = content;
        loaderOptions.cacheDir = data / "bench_cache";
        engine::VastMobileAds loader(e, e.get<engine::HttpClient>(), loaderOptions);
        for (int i = 0; i < frames; ++i) {
            if (!busy) {
                ad = loader.createRewarded(std::to_string(loads));
                ad->events.onLoaded = [&] { busy = false, ++loads; };
                ad->events.onFailedToLoad = [&](const engine::AdError&) {
                    busy = false, ++failures;
                };
                busy = true;
                ad->load({});
            }
            const auto start = Clock::now();
            loader.beginFrame();  // the bench's own service is not an engine system
            e.step(engine::kFixedFrameSeconds);
            loading.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        ad.reset();
    }

    // The house video ad over the running level, through the engine's service.
    std::vector<double> playing;
    uint64_t shownFrames = 0;
    {
        auto ad = ads->createRewarded("house");
        bool loaded = false;
        ad->events.onLoaded = [&] { loaded = true; };
        ad->load({});
        for (int i = 0; i < 600 && !loaded; ++i)
            e.step(engine::kFixedFrameSeconds);
        ad->show();
        auto* view = e.world().findFirst<engine::FullScreenAdView>();
        for (int i = 0; i < frames && view && !view->complete(); ++i) {
            playing.push_back(timeFrame());
            // A headless frame takes far less than 1/60 s; the video runs on the frame clock,
            // so give its thread the rest of the frame as a real device would.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        if (view) shownFrames = view->player()->framesShown();
    }

    // What decoding would cost each frame on the frame loop.
    double decodeMsPerFrame = 0.0;
    {
        engine::VideoDecoderOptions decodeOptions;
        decodeOptions.queuedFrames = 1000;
        const auto start = Clock::now();
        auto decoder =
            engine::VideoDecoder::open(content / "ads" / "house_video.mp4", decodeOptions, error);
        engine::Image picture;
        int decoded = 0;
        while (decoder && !decoder->finished()) {
            if (decoder->presentFrameAt(1e9, picture))
                ++decoded;
            else
                std::this_thread::yield();
        }
        const double total =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        decodeMsPerFrame = decoded > 0 ? total / decoded : 0.0;
    }

    server.stop();
    serverThread.join();
    const Figures baseline = figures(level);
    fmt::print("level frame (MyLevel, headless, {} frames per phase)\n", frames);
    print("level alone", baseline, baseline);
    print(fmt::format("while ads load ({} loaded)", loads).c_str(), figures(loading), baseline);
    if (!playing.empty()) print("while a video ad plays", figures(playing), baseline);
    fmt::print("video frames shown: {} of the ad's {} s; ad loads failed: {}\n", shownFrames, 8,
               failures);
    fmt::print("decoding one 360x640 frame on one thread: {:.3f} ms (kept off the frame loop)\n",
               decodeMsPerFrame);
    fs::remove_all(data);
    return 0;
}
