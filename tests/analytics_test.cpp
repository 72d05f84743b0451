/*
 * Drives the analytics client against a local fake collector and checks what is queued, how it is
 * batched and uploaded, and what survives failures and restarts. logEvent stores events in the
 * data directory, and uploads advance while a test pumps poll on both the analytics and the HTTP
 * client. The client takes its time from the fixture's now, which tests move by hand to cross
 * session, back-off and expiry limits, while the pumping loops are bounded by the real clock.
 * Opening another client on the same directory stands for a later run of the game.
 */
#include "engine/core/log.h"
#include "engine/net/curl_http_client.h"
#include "engine/services/measurement_protocol_analytics.h"
#include "fake_firebase.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::system_clock;

// Gives the form in which uploads carry their time: the fixture's start of 1'800'000'000 s becomes
// 1'800'000'000'000'000.
std::int64_t micros(system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

class AnalyticsTest : public ::testing::Test {
  protected:
    AnalyticsTest() { Log::addSink(log); }
    ~AnalyticsTest() override { Log::removeSink(log); }

    // An empty base means there is no endpoint, so events stay queued however long a test runs.
    ServiceSettings settings(std::string base) const {
        ServiceSettings s;
        s.projectId = "p";
        s.appId = "1:42:android:abc";
        s.apiSecret = "MPSECRET";
        s.analyticsBaseUrl = std::move(base);
        s.totalTimeout = 2000ms;
        return s;
    }
    // Each call acts as one run of the game on the shared data directory. Without a measurementId
    // uploads identify an app stream, with one a web stream. A failed open marks the test as
    // failed and returns null.
    std::unique_ptr<MeasurementProtocolAnalytics> open(
        std::string base, MeasurementProtocolAnalytics::Options options = {},
        std::string measurementId = "") {
        std::string error;
        ServiceSettings s = settings(std::move(base));
        s.measurementId = std::move(measurementId);
        // The clock reads the member on each call instead of a captured value, so moving now
        // reaches clients that are already open.
        auto analytics = MeasurementProtocolAnalytics::open(http, s, dataDir.path(), error, options,
                                                            [this] { return now; });
        EXPECT_TRUE(analytics) << error;
        if (analytics) analytics->setCollectionEnabled(true);
        return analytics;
    }
    // Frames until nothing is queued or in flight (or the limit passes).
    void pollUntilSent(MeasurementProtocolAnalytics& analytics,
                       std::chrono::milliseconds limit = 10s) {
        // Measured on the steady clock, because now stands still during the loop.
        const auto end = std::chrono::steady_clock::now() + limit;
        // Waits for the queue to be empty and for no request to be under way. Running into the
        // limit is not reported here; the caller's own checks show it.
        while ((!analytics.queuedEvents().empty() || analytics.uploadInFlight()) &&
               std::chrono::steady_clock::now() < end) {
            analytics.poll();
            http.poll();
            std::this_thread::sleep_for(1ms);
        }
    }
    // Pumps for the whole span whatever happens. It suits tests where events are meant to stay
    // queued, in which pollUntilSent would run to its limit.
    void pollFor(MeasurementProtocolAnalytics& analytics, std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            analytics.poll();
            http.poll();
            std::this_thread::sleep_for(1ms);
        }
    }

    LocalHttpServer server;
    FakeFirebase firebase{server};
    CurlHttpClient http;
    TempDir dataDir;
    // A fixed whole second, so ids derived from the time, such as the session id, can be compared
    // exactly.
    system_clock::time_point now = system_clock::from_time_t(1'800'000'000);
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
};

TEST_F(AnalyticsTest, SixtyEventsGoUpInThreeBatchesOfTheProtocolsShape) {
    auto analytics = open(server.url());
    // The levels run from "1100" to "1159", all different, so the order can be checked as well as
    // the number.
    for (int i = 0; i < 60; ++i)
        analytics->logEvent("ns_game_start_level", {{"level", "1" + std::to_string(100 + i)}});
    pollUntilSent(*analytics);
    EXPECT_TRUE(analytics->queuedEvents().empty());

    const auto collects = firebase.seen(firebase.collects);
    ASSERT_EQ(collects.size(), 3u);
    std::vector<std::size_t> sizes;
    // Runs on across the batches: the first covers 0 to 24, the second 25 to 49, the third 50 to
    // 59.
    int next = 0;
    for (const auto& collect : collects) {
        EXPECT_EQ(collect.path, "/mp/collect");
        EXPECT_EQ(collect.query, "api_secret=MPSECRET&firebase_app_id=1:42:android:abc");
        EXPECT_EQ(collect.body["app_instance_id"], analytics->appInstanceId());
        EXPECT_EQ(collect.body["app_instance_id"].get<std::string>().size(), 32u);
        // All three batches carry the same time because the test never moves the clock.
        EXPECT_EQ(collect.body["timestamp_micros"], micros(now));
        sizes.push_back(collect.body["events"].size());
        for (const auto& event : collect.body["events"]) {
            EXPECT_EQ(event["name"], "ns_game_start_level");
            EXPECT_EQ(event["params"]["level"], "1" + std::to_string(100 + next++));  // in order
        }
    }
    // A batch holds at most 25 events, so 60 split into two full ones and a rest of 10.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{25, 25, 10}));
    // The secret travels in the query, so a log line quoting the full upload address would reveal
    // it.
    for (const auto& entry : log->entries())
        EXPECT_EQ(entry.text.find("MPSECRET"), std::string::npos) << entry.text;
}

TEST_F(AnalyticsTest, AWebStreamGetsTheMeasurementIdAndAClientIdThatLastsAcrossRuns) {
    std::string clientId;
    // The client is destroyed at the end of each pass, so the second pass must find the id in the
    // data directory.
    for (int run = 0; run < 2; ++run) {
        auto analytics = open(server.url(), {}, "G-TEST123");
        if (run == 0) clientId = analytics->clientId();
        EXPECT_EQ(analytics->clientId(), clientId);
        analytics->logEvent("ns_game_start_level", {{"level", "1001"}});
        pollUntilSent(*analytics);
    }
    // "<random>.<seconds of the first run>", as the GA tag makes it.
    EXPECT_TRUE(clientId.ends_with(".1800000000")) << clientId;
    // The random part may not be empty. A missing dot would also pass here, as npos is above 0,
    // but the suffix check has already required one.
    EXPECT_GT(clientId.find('.'), 0u);
    const auto collects = firebase.seen(firebase.collects);
    ASSERT_EQ(collects.size(), 2u);
    for (const auto& collect : collects) {
        EXPECT_EQ(collect.query, "api_secret=MPSECRET&measurement_id=G-TEST123");
        EXPECT_EQ(collect.body["client_id"], clientId);
        // An upload names its sender in one way only: client_id for a web stream, app_instance_id
        // for an app stream.
        EXPECT_FALSE(collect.body.contains("app_instance_id"));
    }
}

// A browser's events reach only a web stream; without one they wait, queued, for a build that
// has it.
TEST_F(AnalyticsTest, AWebStreamOnlyBuildSendsNothingToAnAppStream) {
    MeasurementProtocolAnalytics::Options webOnly;
    webOnly.webStreamOnly = true;
    {
        auto analytics = open(server.url(), webOnly);
        analytics->logEvent("ns_game_start_level", {{"level", "1001"}});
        // Long enough for many polls, so an upload to the app stream would have shown up.
        pollFor(*analytics, 300ms);
        EXPECT_EQ(analytics->queuedEvents().size(), 1u);
    }
    EXPECT_TRUE(firebase.seen(firebase.collects).empty());
    const auto refusals = std::count_if(log->entries().begin(), log->entries().end(), [](auto& e) {
        return e.level == LogLevel::Error && e.text.starts_with("analytics: no measurementId");
    });
    // The client was polled many times, yet the missing id is logged once and not on each poll.
    EXPECT_EQ(refusals, 1);

    // The first client is closed by now, and this one finds the waiting event in the same
    // directory and sends it.
    auto analytics = open(server.url(), webOnly, "G-WEB1");
    pollUntilSent(*analytics);
    const auto collects = firebase.seen(firebase.collects);
    ASSERT_EQ(collects.size(), 1u);
    EXPECT_EQ(collects[0].query, "api_secret=MPSECRET&measurement_id=G-WEB1");
    EXPECT_EQ(collects[0].body["events"][0]["name"], "ns_game_start_level");
}

TEST_F(AnalyticsTest, EveryEventCarriesItsSessionAndTheForegroundTimeSinceThePreviousOne) {
    auto analytics = open(server.url());
    const std::int64_t launch = 1'800'000'000;
    EXPECT_EQ(analytics->sessionId(), launch);
    analytics->logEvent("first", {});  // at launch: still some engagement
    now += 3s;
    analytics->logEvent("second", {{"k", "v"}});
    now += 2s;
    analytics->setInBackground(true);
    now += 29min;  // back within the half hour: the same session, the time away not counted
    analytics->setInBackground(false);
    now += 1s;
    analytics->logEvent("third", {});
    analytics->setInBackground(true);
    now += 30min;  // away for the half hour: a new session starts on return
    analytics->setInBackground(false);
    // Taken at the moment of return, before the clock moves on: 3 s + 2 s + 29 min + 1 s + 30 min,
    // so 3546 s after launch.
    const std::int64_t second = std::chrono::system_clock::to_time_t(now);
    now += 500ms;
    analytics->logEvent("fourth", {});
    const auto queued = analytics->queuedEvents();
    ASSERT_EQ(queued.size(), 4u);
    const std::int64_t sessions[] = {launch, launch, launch, second};
    // The first event has no time behind it and gets the least value, 1. The third adds 2 s before
    // the background to 1 s after it and leaves out the 29 minutes. The fourth counts only the 500
    // ms since the return.
    const std::int64_t engaged[] = {1, 3000, 3000, 500};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(queued[i].sessionId, sessions[i]) << queued[i].name;
        EXPECT_EQ(queued[i].engagementMsec, engaged[i]) << queued[i].name;
    }
    pollUntilSent(*analytics);
    const auto collects = firebase.seen(firebase.collects);
    ASSERT_FALSE(collects.empty());
    // Index 1 is "second": it was queued 3 s after "first", close enough to share the first
    // upload.
    const auto& params = collects[0].body["events"][1]["params"];
    EXPECT_EQ(params["session_id"], launch);
    EXPECT_EQ(params["engagement_time_msec"], 3000);
    EXPECT_EQ(params["k"], "v");
}

TEST_F(AnalyticsTest, EventsBeyondTheProtocolsLimitsAreRefusedWithOneLineNamingTheLimit) {
    // Without an endpoint nothing leaves the queue, so its size at the end is the number of
    // accepted events.
    auto analytics = open("");
    AnalyticsParameters tooMany;
    // These 24 and the two parameters added by the client make 26, which is refused.
    for (int i = 0; i < 24; ++i)
        tooMany.emplace_back("p" + std::to_string(i), "v");
    struct Case {
        std::string name;
        AnalyticsParameters parameters;
        std::string limit;  // empty: accepted
    };
    // The limits differ by parameter: 1000 characters pass for page_location, while level takes
    // 100 and is refused at 101. Names of 41 characters are refused for events and parameters
    // alike.
    const Case cases[] = {
        {"ns_game_start_level", {{"level", std::string(100, 'x')}}, ""},
        {"ns_long_page", {{"page_location", std::string(1000, 'x')}}, ""},
        {std::string(41, 'e'), {}, "over the limit of 40"},
        {"1st_event", {}, "does not start with a letter"},
        {"ns-game", {}, "other than letters, digits and _"},
        {"firebase_thing", {}, "reserved prefix firebase_"},
        {"session_start", {}, "is reserved"},
        {"ok", {{std::string(41, 'p'), "v"}}, "over the limit of 40"},
        {"ok", {{"ga_param", "v"}}, "reserved prefix ga_"},
        {"ok", {{"session_id", "7"}}, "the client's own"},
        {"ok",
         {{"level", std::string(101, 'x')}},
         "101 characters URL-encoded, over the limit of 100"},
        // Counted URL-encoded: 40 spaces are 120 characters.
        {"ok", {{"level", std::string(40, ' ')}}, "120 characters URL-encoded"},
        {"ok", tooMany, "26 parameters with session_id and engagement_time_msec"},
    };
    std::size_t accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.limit);
        // Compared after the call: an accepted event may add no line and a refused one exactly
        // one.
        const std::size_t errors = log->entries().size();
        analytics->logEvent(c.name, c.parameters);
        if (c.limit.empty()) {
            ++accepted;
            EXPECT_EQ(log->entries().size(), errors);
        } else {
            // Stops here on a mismatch, because the next lines read the newest entry as the
            // refusal.
            ASSERT_EQ(log->entries().size(), errors + 1);
            const std::string& line = log->entries().back().text;
            EXPECT_EQ(line.rfind("analytics: event " + c.name + " not queued: ", 0), 0u) << line;
            EXPECT_NE(line.find(c.limit), std::string::npos) << line;
        }
    }
    EXPECT_EQ(analytics->queuedEvents().size(), accepted);
}

TEST_F(AnalyticsTest, BatchesSplitWhereQueueTimesLieFurtherApartThanTheSpan) {
    auto analytics = open(server.url());
    analytics->setCollectionEnabled(true);
    analytics->logEvent("a", {});
    now += 30s;
    analytics->logEvent("b", {});
    // Only 31 s after "b", so the span must be measured from the first event of a batch and not
    // between neighbours. "a" and "b" share an upload and "c" goes alone.
    now += 31s;  // 61 s after the first
    analytics->logEvent("c", {});
    pollUntilSent(*analytics);
    const auto collects = firebase.seen(firebase.collects);
    ASSERT_EQ(collects.size(), 2u);
    EXPECT_EQ(collects[0].body["events"].size(), 2u);
    // "c" was queued at the current time, so its batch bears that time.
    EXPECT_EQ(collects[1].body["timestamp_micros"], micros(now));
}

// A damaged queue would otherwise switch analytics off for good: it is moved aside with its
// log, and a fresh queue takes new events.
TEST_F(AnalyticsTest, ADamagedQueueIsMovedAsideAndAFreshOneStarts) {
    const std::string garbage = "this is not a database\n" + std::string(5000, '\x5a');
    std::ofstream(dataDir.path() / "analytics.sqlite", std::ios::binary) << garbage;
    // The old write-ahead log belongs to the damaged file, so it has to move along with it and not
    // stay beside the fresh queue.
    std::ofstream(dataDir.path() / "analytics.sqlite-wal") << "stale log";
    auto analytics = open(server.url());
    ASSERT_TRUE(analytics);
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dataDir.path())) {
        const std::string name = entry.path().filename().string();
        // The end of the new name is not fixed, so the file is found by its prefix. The companion
        // files are left out, so that exactly one match remains.
        if (name.starts_with("analytics.sqlite.corrupt-") && !name.ends_with("-wal") &&
            !name.ends_with("-shm"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::stringstream kept;
    kept << std::ifstream(aside[0], std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), garbage);
    // The suffix is appended to a temporary copy, which leaves aside[0] unchanged for the message
    // check below.
    EXPECT_TRUE(fs::exists(fs::path(aside[0]) += "-wal"));
    EXPECT_TRUE(log->contains(fmt::format(
        "analytics queue {} is not a readable database; moved it to {} and started a fresh queue",
        (dataDir.path() / "analytics.sqlite").string(), aside[0].string())));

    analytics->logEvent("ns_config_failed", {});
    pollUntilSent(*analytics);
    EXPECT_EQ(firebase.seen(firebase.collects).size(), 1u);
}

TEST_F(AnalyticsTest, ADownServerKeepsEventsQueuedAndALaterRunSendsThem) {
    {
        // Nothing listens on this port, so the connection fails and no response ever arrives.
        auto analytics = open("http://127.0.0.1:" + std::to_string(closedLocalPort()));
        for (int i = 0; i < 5; ++i)
            analytics->logEvent("ns_config_failed", {});
        pollFor(*analytics, 200ms);
        EXPECT_EQ(analytics->queuedEvents().size(), 5u);
    }
    {
        // Server answering 500: still kept, and the next try waits out its back-off.
        firebase.collectStatus = 500;
        auto analytics = open(server.url());
        pollFor(*analytics, 200ms);
        // One request in 200 ms of polling: a new run tries at once, without the wait of the run
        // before, and then holds back.
        EXPECT_EQ(firebase.seen(firebase.collects).size(), 1u);
        EXPECT_EQ(analytics->queuedEvents().size(), 5u);
        now += 900ms;  // below the first delay's least value (half of 2 s) plus jitter
        pollFor(*analytics, 50ms);
        EXPECT_EQ(firebase.seen(firebase.collects).size(), 1u);
        // Now 2.9 s after the failure, past the longest first delay of 2 s.
        now += 2s;
        pollFor(*analytics, 200ms);
        EXPECT_EQ(firebase.seen(firebase.collects).size(), 2u);
        now += 1s;  // the second failure doubles the delay: at least 2 s
        pollFor(*analytics, 50ms);
        EXPECT_EQ(firebase.seen(firebase.collects).size(), 2u);
    }
    firebase.collectStatus = 204;
    // Another new run, which sends without the clock moving although the previous client was still
    // waiting.
    auto analytics = open(server.url());
    pollUntilSent(*analytics);
    EXPECT_TRUE(analytics->queuedEvents().empty());
    // The last recorded request is the successful one, and it carries all five events together.
    EXPECT_EQ(firebase.seen(firebase.collects).back().body["events"].size(), 5u);
}

TEST_F(AnalyticsTest, AnUploadThatGetsThroughStartsTheBackOffAfresh) {
    firebase.collectStatus = 500;
    auto analytics = open(server.url());
    analytics->logEvent("a", {});
    pollFor(*analytics, 200ms);
    now += 2s;  // past the first delay (1 to 2 s)
    pollFor(*analytics, 200ms);
    ASSERT_EQ(firebase.seen(firebase.collects).size(), 2u);
    firebase.collectStatus = 204;
    now += 4s;  // past the second (2 to 4 s)
    pollUntilSent(*analytics);
    ASSERT_EQ(firebase.seen(firebase.collects).size(), 3u);

    // The next failure waits the first delay again, not a third doubling (4 to 8 s).
    firebase.collectStatus = 500;
    analytics->logEvent("b", {});
    // "b" goes up without moving the clock, so the success before it left no wait behind.
    pollFor(*analytics, 200ms);
    ASSERT_EQ(firebase.seen(firebase.collects).size(), 4u);
    // Enough for a first delay of at most 2 s, but short of the 4 s that a third doubling would
    // need at least.
    now += 2s;
    pollFor(*analytics, 200ms);
    EXPECT_EQ(firebase.seen(firebase.collects).size(), 5u);
}

TEST_F(AnalyticsTest, TheQueueIsBoundedOldEventsExpireAndCollectionCanBeSwitchedOff) {
    MeasurementProtocolAnalytics::Options options;
    options.maxQueuedEvents = 3;
    auto analytics = open("", options);  // no endpoint: everything stays queued
    // Five events meet a bound of three: "e1" and "e2" are dropped as the oldest, which gives the
    // count of 2 below.
    for (const char* name : {"e1", "e2", "e3", "e4", "e5"})
        analytics->logEvent(name, {});
    auto queued = analytics->queuedEvents();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued.front().name, "e3");
    EXPECT_EQ(analytics->droppedCount(), 2u);

    analytics->setCollectionEnabled(false);
    analytics->logEvent("ignored", {});
    // An event logged while collection is off is not stored, and those already queued stay.
    EXPECT_EQ(analytics->queuedEvents().size(), 3u);
    // Closes the first client before another opens the same queue.
    analytics.reset();

    // Three days later the collector would refuse them: dropped with a count, the fresh one sent.
    auto later = open(server.url(), options);
    // One second past the limit, and moved before the first poll, so the old events have expired
    // before any upload could take them.
    now += 72h + 1s;
    later->logEvent("fresh", {{"item_id", "win"}});
    pollUntilSent(*later);
    const auto collects = firebase.seen(firebase.collects);
    ASSERT_EQ(collects.size(), 1u);
    ASSERT_EQ(collects[0].body["events"].size(), 1u);
    EXPECT_EQ(collects[0].body["events"][0]["name"], "fresh");
    EXPECT_EQ(collects[0].body["events"][0]["params"]["item_id"], "win");
    // The count starts afresh with each client: it covers "e3" to "e5" and not the two dropped in
    // the earlier run.
    EXPECT_EQ(later->droppedCount(), 3u);
}

TEST_F(AnalyticsTest, AProcessKilledDuringUploadLosesNoEvent) {
    // The collector takes the request but never answers while the child lives.
    server.server.Post("/hang/mp/collect",
                       [this](const httplib::Request&, httplib::Response& response) {
                           // Holds the upload unanswered, so the client never learns whether its
                           // batch arrived.
                           server.waitUntilReleased();
                           response.status = 204;
                       });
    std::atomic<int> hanging{0};
    // Counts the request before its handler blocks, which tells the parent that an upload is under
    // way. Unhandled lets normal routing continue. The counter is atomic because a server thread
    // writes it.
    server.server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
        if (request.path == "/hang/mp/collect") ++hanging;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Killed and reaped however the test ends, so no child outlives a failed assertion.
    struct ChildGuard {
        pid_t pid;
        ~ChildGuard() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    };
    // After the fork the child has only the calling thread, so the server goes on running in the
    // parent alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child uses an HTTP client of its own, not the copy of the fixture's that it
        // inherited.
        CurlHttpClient childHttp;
        std::string error;
        auto analytics =
            MeasurementProtocolAnalytics::open(childHttp, settings(server.url("/hang")),
                                               dataDir.path(), error, {}, [this] { return now; });
        // _exit skips destructors and exit handlers, which in the child would act on copies of the
        // parent's test state. The loop below never returns for its part, so the child cannot run
        // on into the rest of the test.
        if (!analytics) _exit(2);
        analytics->setCollectionEnabled(true);
        // More than one batch: 25 events are under way and 5 still wait when the child is killed.
        for (int i = 0; i < 30; ++i)
            analytics->logEvent("ns_game_end_level", {{"level", std::to_string(i)}});
        for (;;) {
            analytics->poll();
            childHttp.poll();
            std::this_thread::sleep_for(1ms);
        }
    }
    ChildGuard guard{child};
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (hanging == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(hanging, 1) << "the child's upload never arrived";
    // SIGKILL leaves the child no chance to clean up, so only what it had already stored can
    // survive.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Disarms the guard: the child has been reaped, and its number may be given to another
    // process.
    guard.pid = 0;
    // Ending by the signal also rules out the child's own exit with 2 after a failed open.
    EXPECT_TRUE(WIFSIGNALED(status));
    // Lets the blocked handler return, so that its server thread is free again.
    server.release();

    auto analytics = open(server.url());
    // All 30 are still there, including the batch under way, so sending alone does not remove an
    // event from the queue.
    EXPECT_EQ(analytics->queuedEvents().size(), 30u);
    pollUntilSent(*analytics);
    std::size_t sent = 0;
    // The hanging route records nothing in collects, so this sum covers only what the later run
    // sent.
    for (const auto& collect : firebase.seen(firebase.collects))
        sent += collect.body["events"].size();
    EXPECT_EQ(sent, 30u);
}

}  // namespace
}  // namespace engine
