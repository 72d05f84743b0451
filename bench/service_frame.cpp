// Frame times of the level scene while the service layer waits on a slow server.
//
// Loads the real MyLevel scene headless (the pinned level of the level benches) and starts play,
// then times each 1/60 s frame in three phases, each from a fresh load of the level and with the
// same game events logged (two a second, through StatManager): the level alone, with the shipped
// services (nothing in flight, events queued without an endpoint); the level while remote
// configuration fetches wait on a server on 127.0.0.1 that holds every answer for the delay
// (an installation first, then one fetch after another, each ending through StatManager's
// FetchComplete with activation); the level while analytics uploads wait on the same server.
// Frames are paced at 60 a second of wall time, as on a device, so the replies come in during
// the phase; only the frame's own work is timed. A frame loop that waited on the network would
// show frames as long as the delay. The rounds repeat the three phases in turn. Frames that
// handed a reply to the game and frames that logged an event are also given apart.
//
//   build/bench/service_frame [--seconds S] [--rounds N] [--delay-ms D]

#include "engine/net/curl_http_client.h"
#include "engine/net/http_client.h"
#include "engine/services/firebase_remote_config.h"
#include "engine/services/measurement_protocol_analytics.h"
#include "engine/services/platform_services_system.h"
#include "level_scene.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Phase { Idle, SlowFetch, SlowUpload };
constexpr const char* kPhaseNames[] = {"idle", "slow_fetch", "slow_upload"};

struct Figures {
    double median, p99, worst;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.99), ms.back()};
}

// Installations, Remote Config fetch and Measurement Protocol collect, each answered only after
// `delay`.
struct SlowServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::chrono::milliseconds delay;
    std::atomic<int> installations{0}, fetches{0}, uploads{0}, eventsReceived{0};

    explicit SlowServer(std::chrono::milliseconds holdFor) : delay(holdFor) {
        server.Post(R"(/v1/projects/([^/]+)/installations)", [this](const httplib::Request&,
                                                                    httplib::Response& response) {
            std::this_thread::sleep_for(delay);
            ++installations;
            response.set_content(R"({"fid":"fid1","refreshToken":"refresh1",)"
                                 R"("authToken":{"token":"token1","expiresIn":"604800s"}})",
                                 "application/json");
        });
        server.Post(R"(/v1/projects/([^/]+)/namespaces/firebase:fetch)",
                    [this](const httplib::Request&, httplib::Response& response) {
                        std::this_thread::sleep_for(delay);
                        ++fetches;
                        response.set_content(
                            R"({"entries":{"ns_ad_click_protection_count":"9"},"state":"UPDATE"})",
                            "application/json");
                    });
        server.Post("/mp/collect",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        std::this_thread::sleep_for(delay);
                        const auto body = nlohmann::json::parse(request.body, nullptr, false);
                        if (body.is_object())
                            eventsReceived += int(body.value("events", nlohmann::json()).size());
                        ++uploads;
                        response.status = 204;
                    });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~SlowServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// The engine's libcurl client, counting the replies it hands to the game.
class ReplyCountingHttpClient final : public engine::HttpClient {
  public:
    RequestId send(engine::HttpRequest request, Callback onDone) override {
        return inner_.send(std::move(request),
                           [this, onDone = std::move(onDone)](const engine::HttpResponse& reply) {
                               ++replies_;
                               if (onDone) onDone(reply);
                           });
    }
    void cancel(RequestId id) override { inner_.cancel(id); }
    void poll() override { inner_.poll(); }
    std::size_t pendingCount() const override { return inner_.pendingCount(); }
    std::uint64_t replies() const { return replies_; }

  private:
    engine::CurlHttpClient inner_;
    std::uint64_t replies_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 6.0;
    int rounds = 2;
    int delayMs = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seconds") seconds = std::max(1.0, atof(argv[i + 1]));
        if (flag == "--rounds") rounds = std::max(1, atoi(argv[i + 1]));
        if (flag == "--delay-ms") delayMs = std::max(1, atoi(argv[i + 1]));
    }
    const int frames = int(seconds * 60);

    std::string error;
    bench::LevelDirectories dirs("blastline-bench-service");
    if (!dirs.prepare(error)) {
        fmt::print(stderr, "service_frame: {}\n", error);
        return 1;
    }
    SlowServer server{std::chrono::milliseconds(delayMs)};

    engine::AppOptions appOptions;
    appOptions.consoleLog = false;
    appOptions.seed = 1;
    appOptions.contentDir = dirs.content();
    appOptions.dataDir = dirs.data();
    ReplyCountingHttpClient* http = nullptr;
    appOptions.makeHttpClient = [&http] {
        auto counting = std::make_unique<ReplyCountingHttpClient>();
        http = counting.get();
        return counting;
    };
    auto app = engine::AppSetup::create(appOptions, error);
    engine::PresentationOptions presentationOptions;
    presentationOptions.headless = true;
    auto presentation =
        app ? engine::Presentation::start(app->engine(), presentationOptions, error) : nullptr;
    if (!presentation || !engine::installGameSystems(app->engine(), true, error)) {
        fmt::print(stderr, "service_frame: {}\n", error);
        return 1;
    }
    engine::Engine& e = app->engine();
    engine::PlatformServices& services = e.get<engine::PlatformServicesSystem>().services();
    if (!services.settings()) {
        fmt::print(stderr, "service_frame: the shipped service settings do not load\n");
        return 1;
    }
    const engine::ServiceSettings shipped = *services.settings();
    engine::ServiceSettings slow = shipped;
    slow.projectId = "bench";
    slow.apiKey = "bench-key";
    slow.apiSecret = "bench-secret";
    slow.installationsBaseUrl = slow.configBaseUrl = slow.analyticsBaseUrl = server.url();
    // Long enough that no request gives up while the server holds it.
    slow.totalTimeout = std::chrono::milliseconds(delayMs * 4 + 5000);

    auto openQueue = [&](const engine::ServiceSettings& settings, const char* dir) {
        auto queue = engine::MeasurementProtocolAnalytics::open(
            e.get<engine::HttpClient>(), settings, dirs.data() / dir, error,
            engine::MeasurementProtocolAnalytics::Options{});
        if (queue) queue->setCollectionEnabled(true);
        return queue;
    };

    std::vector<double> times[3];
    // All frames; those that handed a reply to the game, those that logged an event, and the
    // frames that did neither.
    std::vector<double> replyFrames[3], eventFrames[3], otherFrames[3];
    int fetchesCompleted = 0, fetchesFaulted = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Phase phase : {Phase::Idle, Phase::SlowFetch, Phase::SlowUpload}) {
            // The services of the phase, set up untimed; replacing the previous ones cancels
            // whatever they had in flight.
            const bool fetching = phase == Phase::SlowFetch;
            const bool uploading = phase == Phase::SlowUpload;
            services.setRemoteConfig(std::make_unique<engine::FirebaseRemoteConfig>(
                e.get<engine::HttpClient>(), fetching ? slow : shipped, dirs.data()));
            services.setAnalytics(uploading ? openQueue(slow, "queue_uploaded")
                                            : openQueue(shipped, "queue_kept"));
            if (!services.analytics() || !services.remoteConfig()) {
                fmt::print(stderr, "service_frame: {}\n", error);
                return 1;
            }
            std::map<std::string, engine::ConfigDefault> defaults;
            StatManagerConstants::AddDefaults(defaults);
            services.remoteConfig()->setDefaults(std::move(defaults));
            if (!e.scenes().loadNow("MyLevel", error)) {
                fmt::print(stderr, "service_frame: {}\n", error);
                return 1;
            }
            if (GameManager* game = GameManager::instance.get())
                game->ChangeState(GameManager::State::PLAY);
            for (int i = 0; i < 60; ++i)
                e.step(engine::kFixedFrameSeconds);

            std::shared_ptr<engine::AsyncOperation> fetch;
            for (int frame = 0; frame < frames; ++frame) {
                const auto start = Clock::now();
                // What the game's own code does inside a frame: log events, start a fetch.
                const bool logs = frame % 30 == 0;
                if (logs)
                    StatManager::Instance()->LogNormalEvent(
                        StatManagerConstants::EVENT_NS_AD_EARN_REWARDED, "location", "bench");
                if (fetching && !fetch) fetch = StatManager::Instance()->FetchDataAsync();
                const std::uint64_t repliesBefore = http->replies();
                e.step(engine::kFixedFrameSeconds);
                const bool replied = http->replies() != repliesBefore;
                if (fetch && fetch->isDone()) {
                    const bool ok = services.remoteConfig()->info().lastFetchStatus ==
                                    engine::LastFetchStatus::Success;
                    (ok ? fetchesCompleted : fetchesFaulted)++;
                    fetch.reset();
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                times[int(phase)].push_back(ms);
                if (replied) replyFrames[int(phase)].push_back(ms);
                if (logs) eventFrames[int(phase)].push_back(ms);
                if (!replied && !logs) otherFrames[int(phase)].push_back(ms);
                std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
            }
        }
    }
    const int uploads = server.uploads, eventsReceived = server.eventsReceived;
    presentation.reset();
    app.reset();

    fmt::print(
        "level frame (MyLevel t{}_l{}, headless, paced at 60 frames/s; {} rounds of {} s per "
        "phase; server delay {} ms)\n",
        bench::kPinnedTheme, bench::kPinnedLevel, rounds, seconds, delayMs);
    Figures f[3];
    for (int p = 0; p < 3; ++p) {
        f[p] = figures(times[p]);
        const Figures events = figures(eventFrames[p]), others = figures(otherFrames[p]);
        fmt::print("{:<12} {} frames: median {:6.3f} ms  p99 {:6.3f}  worst {:7.3f}\n",
                   kPhaseNames[p], times[p].size(), f[p].median, f[p].p99, f[p].worst);
        if (!replyFrames[p].empty()) {
            const Figures replies = figures(replyFrames[p]);
            fmt::print("{:<14}{:3} handing a reply to the game: median {:6.3f}  worst {:7.3f}\n",
                       "", replyFrames[p].size(), replies.median, replies.worst);
        }
        fmt::print("{:<14}{:3} logging an event:             median {:6.3f}  worst {:7.3f}\n", "",
                   eventFrames[p].size(), events.median, events.worst);
        fmt::print("{:<14}{:3} doing neither:                p99    {:6.3f}  worst {:7.3f}\n", "",
                   otherFrames[p].size(), others.p99, others.worst);
    }
    fmt::print(
        "server answered: {} installation(s), {} fetches ({} completed, {} faulted in the game), "
        "{} uploads carrying {} events\n",
        int(server.installations), int(server.fetches), fetchesCompleted, fetchesFaulted, uploads,
        eventsReceived);
    const double worstSlow = std::max(f[1].worst, f[2].worst);
    const double p99Slow = std::max(f[1].p99, f[2].p99);
    fmt::print(
        "service_frame worst_ms_idle={:.3f} worst_ms_slow_fetch={:.3f} worst_ms_slow_upload={:.3f} "
        "ratio={:.2f} p99_ms_idle={:.3f} p99_ms_slow_fetch={:.3f} p99_ms_slow_upload={:.3f} "
        "p99_ratio={:.2f} delay_ms={}\n",
        f[0].worst, f[1].worst, f[2].worst, worstSlow / f[0].worst, f[0].p99, f[1].p99, f[2].p99,
        p99Slow / f[0].p99, delayMs);
    return 0;
}
