/*
 * Exercises StatManager together with the engine's service back ends: the start-up check, fetching
 * and activating remote values, reading them by key, and queuing analytics events. The fixture can
 * replace the remote configuration with one that reads a local file or talks to a local HTTP
 * server. Results arrive while frames are stepped, so a test starts an operation, steps until it
 * is done, and then looks at the flags, the captured log lines and the queued events. The start-up
 * failure test builds an engine of its own for each case, because the settings file and data path
 * must be in place before the platform is installed.
 */
#include "services/stat_manager.h"
#include "engine/app/platform.h"
#include "engine/net/http_client.h"
#include "engine/services/firebase_remote_config.h"
#include "engine/services/measurement_protocol_analytics.h"
#include "engine/services/platform_services_system.h"
#include "fake_firebase.h"
#include "game_test_fixture.h"
#include "services/ads_manager_param.h"
#include "services/stat_manager_constants.h"
#include "temp_dir.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class StatManagerTest : public GameTest {
  protected:
    engine::PlatformServices& services() {
        return engine.get<engine::PlatformServicesSystem>().services();
    }
    engine::MeasurementProtocolAnalytics& analytics() {
        // The cast is unchecked, so it holds only while the fixture's analytics back end is this
        // very class.
        return *static_cast<engine::MeasurementProtocolAnalytics*>(services().analytics());
    }
    // A remote configuration whose fetch reads `reply` (the reply format, from a file).
    void serveReply(const std::string& reply) {
        const fs::path file = dataDir.path() / "reply.json";
        std::ofstream(file) << reply;
        // A copy, so the changes below reach only the new configuration object and not the
        // settings the services hold.
        engine::ServiceSettings settings = *services().settings();
        settings.configBaseUrl = "file://" + file.string();
        settings.localFilesRoot = dataDir.path();
        // This replaces the configuration object, so call it before FetchDataAsync(), or the fetch
        // goes to the earlier one.
        services().setRemoteConfig(std::make_unique<engine::FirebaseRemoteConfig>(
            engine.get<engine::HttpClient>(), settings, dataDir.path()));
    }
    // A remote configuration that fetches from a local Firebase at `server`.
    void useServer(const LocalHttpServer& server) {
        engine::ServiceSettings settings = *services().settings();
        settings.projectId = "p";
        // A network config base needs an API key; the start-up cases at the end of the file show
        // the settings being refused without one.
        settings.apiKey = "k";
        // Installations and configuration requests both go to the one local server, which
        // therefore has to answer both kinds.
        settings.installationsBaseUrl = settings.configBaseUrl = server.url();
        services().setRemoteConfig(std::make_unique<engine::FirebaseRemoteConfig>(
            engine.get<engine::HttpClient>(), settings, dataDir.path()));
    }
    // Tests `done` before each frame, so a condition that already holds costs no frame. Running
    // out of frames is not reported here, so callers check the outcome themselves. The sleep gives
    // a server on another thread real time to answer: 600 frames last at least 0.6 s.
    void stepUntil(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames && !done(); ++i) {
            step();
            std::this_thread::sleep_for(1ms);
        }
    }
    // A fetch that fails is also done, so this serves the error tests as well. ASSERT_TRUE leaves
    // only this helper, not the calling test, so a test that needs the values must check
    // remoteFetched itself.
    void fetchAndActivate() {
        auto pending = StatManager::Instance()->FetchDataAsync();
        stepUntil([&] { return pending->isDone(); });
        ASSERT_TRUE(pending->isDone());
    }
    std::vector<engine::QueuedEvent> events() { return analytics().queuedEvents(); }
};

TEST_F(StatManagerTest, StartUpWithTheOfflineDefaultRaisesRemoteFetchedWithinAFewFrames) {
    StatManager* stat = StatManager::Instance();
    stat->MyStart();
    EXPECT_FALSE(stat->firebaseInitialized);  // the check answers from the next frame
    // The limit of 10 frames is part of the test: the offline reply has to arrive within them.
    stepUntil([&] { return stat->remoteFetched; }, 10);
    EXPECT_TRUE(stat->remoteFetched);
    EXPECT_TRUE(stat->firebaseInitialized);
    EXPECT_TRUE(stat->firebaseSupported);
    EXPECT_EQ(stat->dependencyStatus, engine::DependencyStatus::Available);
    const auto lines = log->lines();
    // Gives the index of the first line with this prefix, or -1. A missing later line thus fails
    // its EXPECT_GT, since -1 is not above the index of an earlier one.
    const auto at = [&](std::string_view prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with(prefix)) return int(i);
        return -1;
    };
    EXPECT_GE(at("Enabling data collection."), 0);
    EXPECT_GT(at("Fetch completed successfully!"), at("Enabling data collection."));
    // The prefix stops after "20", the start of the year, because the rest of the time differs
    // from run to run.
    EXPECT_GT(at("Remote data loaded and ready (last fetch time 20"),
              at("Fetch completed successfully!"));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(StatManagerTest, ReadsBeforeAnyFetchGiveTheRegisteredDefaults) {
    std::map<std::string, engine::ConfigDefault> defaults;
    StatManagerConstants::AddDefaults(defaults);
    EXPECT_EQ(defaults.size(), 33u);
    for (const char* unregistered :
         {"ns_more_popup_started_number", "ns_noti_message", "ns_userprop_release"})
        EXPECT_EQ(defaults.count(unregistered), 0u) << unregistered;
    // The defaults are registered by hand because this test never calls MyStart() and fetches
    // nothing.
    services().remoteConfig()->setDefaults(defaults);

    EXPECT_EQ(StatManager::GetValueInt("ns_ad_click_protection_count"), 5);
    EXPECT_EQ(StatManager::GetValueStr("ns_ad_admanager_impl"), "google_basic");
    // A key without a default reads as 0 or as empty text, and a null key gives the same, with
    // false for a boolean.
    EXPECT_EQ(StatManager::GetValueInt("ns_more_popup_started_number"), 0);
    EXPECT_EQ(StatManager::GetValueStr("ns_noti_message"), "");
    EXPECT_TRUE(StatManager::GetValueBoolean("ns_ad_banner_enabled"));
    EXPECT_EQ(StatManager::GetValueStr(nullptr), "");
    EXPECT_EQ(StatManager::GetValueInt(nullptr), 0);
    EXPECT_FALSE(StatManager::GetValueBoolean(nullptr));
    // The ad-unit and cross-promotion defaults come from the publisher settings.
    EXPECT_EQ(StatManager::GetValueStr("ns_ad_banner_id"), AdsManagerParam::banner());
    EXPECT_FALSE(AdsManagerParam::banner().empty());
    // The value is itself JSON held as text, so it is parsed a second time here. Its numbers are
    // texts too: the weight is "10", not 10.
    const auto list =
        nlohmann::json::parse(StatManager::GetValueStr("ns_game_cross_promotion_json_multi"));
    ASSERT_EQ(list["Items"].size(), 2u);
    EXPECT_EQ(list["Items"][0]["gameName"], "RollerRush AND");
    EXPECT_EQ(list["Items"][1]["videoName"], "FusePop");
    EXPECT_EQ(list["Items"][1]["weight"], "10");
}

// An integer may have blanks around it and a sign, but the whole text must be a number that fits
// 32 bits; otherwise the result is 0, not a partial or clamped value. So " 42 " gives 42, while
// "12abc" and "2147483648" give 0. In these cases a boolean is true just for the exact text "1": "
// 1" reads as the integer 1 but as false.
TEST_F(StatManagerTest, FetchedTextsConvertByTheReadRules) {
    struct Case {
        const char* text;
        int asInt;
        bool asBoolean;
    };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal
    // before the minus is applied.
    const Case cases[] = {
        {"1", 1, true},
        {"true", 0, false},
        {" 1", 1, false},
        {" 42 ", 42, false},
        {"+7", 7, false},
        {"-12", -12, false},
        {"12abc", 0, false},
        {"", 0, false},
        {"2147483647", 2147483647, false},
        {"2147483648", 0, false},
        {"-2147483648", -2147483647 - 1, false},
        {"1.5", 0, false},
    };
    nlohmann::json entries = nlohmann::json::object();
    // Each text gets its own key, k0 to k11, so a single fetch serves the whole table.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries["k" + std::to_string(i)] = cases[i].text;
    serveReply(nlohmann::json{{"entries", entries}, {"state", "UPDATE"}}.dump());
    fetchAndActivate();
    // The reads below mean nothing unless the fetched values were activated, so the test stops
    // here if they were not.
    ASSERT_TRUE(StatManager::Instance()->remoteFetched);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "k" + std::to_string(i);
        SCOPED_TRACE(std::string("\"") + cases[i].text + "\"");
        EXPECT_EQ(StatManager::GetValueStr(key.c_str()), cases[i].text);
        EXPECT_EQ(StatManager::GetValueInt(key.c_str()), cases[i].asInt);
        EXPECT_EQ(StatManager::GetValueBoolean(key.c_str()), cases[i].asBoolean);
    }
}

// The parameter is the game text followed by the level padded to three digits: "1" and 7 give
// "1007". A longer level is not cut, so "2" and 1234 give "21234", and a minus sign comes before
// the three digits, so "3" and -5 give "3-005".
TEST_F(StatManagerTest, LevelEventsCarryTheZeroPaddedLevelParameter) {
    struct Case {
        const char* game;
        int level;
        const char* value;
    };
    for (const Case& c : {Case{"1", 7, "1007"}, Case{"sdk", 1, "sdk001"}, Case{"2", 1234, "21234"},
                          Case{"3", -5, "3-005"}, Case{"", 0, "000"}})
        EXPECT_EQ(StatManager::LevelParameter(c.game, c.level), c.value);

    StatManager::Instance()->LogSelectLevel("1", 7);
    StatManager::Instance()->LogFinishLevel("1", 8, true);
    // The phase calls queue nothing, which is why four calls leave two events.
    StatManager::Instance()->LogStartPhase(1, 2);
    StatManager::Instance()->LogEndPhase(1, 2);
    const auto queued = events();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].name, "ns_game_start_level");
    EXPECT_EQ(queued[0].parameters, (engine::AnalyticsParameters{{"level", "1007"}}));
    EXPECT_EQ(queued[1].name, "ns_game_end_level");
    EXPECT_EQ(queued[1].parameters, (engine::AnalyticsParameters{{"level", "1008"}}));
    EXPECT_TRUE(log->lines().empty());  // level events write no line
}

TEST_F(StatManagerTest, SimpleAndNormalEventsWriteTheirLineAndSendTheirParameter) {
    StatManager::Instance()->LogNormalEvent("ns_ad_earn_rewarded", "location", "win");
    StatManager::Instance()->LogSimpleEvent("ns_config_success");
    EXPECT_EQ(log->lines(),
              (std::vector<std::string>{"LogSimpleEvent ns_ad_earn_rewarded key=location, val=win",
                                        "LogSimpleEvent ns_config_success"}));
    const auto queued = events();
    ASSERT_EQ(queued.size(), 2u);
    // The key "location" appears only in the log line; the event sends the value under the fixed
    // name "item_id".
    EXPECT_EQ(queued[0].parameters, (engine::AnalyticsParameters{{"item_id", "win"}}));
    EXPECT_EQ(queued[1].name, "ns_config_success");
    EXPECT_TRUE(queued[1].parameters.empty());
}

TEST_F(StatManagerTest, ACompletedFetchWhileThrottledWritesBothLines) {
    LocalHttpServer server;
    FakeFirebase firebase(server);
    // Status 429 with a retry time of an hour leaves the client throttled for the rest of the
    // test.
    firebase.fetchStatus = 429;
    firebase.retryAfter = "3600";
    useServer(server);
    fetchAndActivate();
    StatManager* stat = StatManager::Instance();
    EXPECT_FALSE(stat->remoteFetched);
    EXPECT_EQ(countLines("Fetch encountered an error."), 1);
    // Drops the lines of the real fetch, so that the two expected below can come only from the
    // direct call.
    log->clear();

    // FetchComplete() goes by the status it is given for its first line and for remoteFetched, but
    // asks the client about its last fetch for the second line. Passing Completed after a refused
    // fetch makes the two disagree, and both lines appear.
    stat->FetchComplete(engine::FetchTaskStatus::Completed);
    const auto lines = log->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Fetch completed successfully!");
    EXPECT_TRUE(lines[1].starts_with("Fetch throttled until 20")) << lines[1];
    EXPECT_TRUE(stat->remoteFetched);
}

// Each ending of a fetch writes its line, then the line of the client's last fetch status.
TEST_F(StatManagerTest, EachFetchEndingWritesItsLineThenTheLastFetchsLine) {
    LocalHttpServer server;
    FakeFirebase firebase(server);
    // A plain server error makes the client's last fetch a failure without a known reason, which
    // is the state both rows below rely on.
    firebase.fetchStatus = 500;
    useServer(server);
    fetchAndActivate();
    StatManager* stat = StatManager::Instance();
    using Lines = std::vector<std::string>;
    // The second line is the same for both endings because it comes from the client's last fetch
    // and not from the status passed in.
    const std::pair<engine::FetchTaskStatus, Lines> failed[] = {
        {engine::FetchTaskStatus::Faulted,
         {"Fetch encountered an error.", "Fetch failed for unknown reason"}},
        {engine::FetchTaskStatus::Cancelled,
         {"Fetch canceled.", "Fetch failed for unknown reason"}},
    };
    for (const auto& [status, lines] : failed) {
        log->clear();
        stat->FetchComplete(status);
        EXPECT_EQ(log->lines(), lines);
    }

    // Asked while the next fetch is still under way.
    firebase.hangFetch = true;
    auto pending = stat->FetchDataAsync();
    // The first request was the one answered with 500. Waiting for a second one at the server
    // ensures the new fetch is really in flight before the status is asked for.
    stepUntil([&] { return firebase.seen(firebase.fetches).size() > 1; });
    log->clear();
    stat->FetchComplete(engine::FetchTaskStatus::Completed);
    EXPECT_EQ(log->lines(),
              (Lines{"Fetch completed successfully!", "Latest Fetch call still pending."}));
    // The held reply has to be released first, or the wait below would use up its frames.
    // Finishing the fetch here matters because the server is local to this test and goes away
    // before the fixture's engine does.
    server.release();
    stepUntil([&] { return pending->isDone(); });
}

// Each case spoils one thing about the settings or the data directory and expects the matching
// status, an error line naming the cause, and no sign of data collection or a fetch.
TEST(StatManagerStartUp, AFailedDependencyCheckNamesItsReasonAndFetchesNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;  // content/settings/services.json; none: absent
        bool dataDirIsAFile;
        engine::DependencyStatus status;
        std::string errorMentions;
    };
    const std::string valid =
        R"({"projectId": "p", "appId": "1:2:android:3", "configBaseUrl": "file:///reply.json"})";
    const std::vector<Case> cases = {
        {"no settings", std::nullopt, false, engine::DependencyStatus::UnavailableSettingsMissing,
         "services.json: cannot be read"},
        {"not JSON", "{\"projectId\": ", false,
         engine::DependencyStatus::UnavailableSettingsInvalid, "parse error"},
        {"unknown setting",
         R"({"projectId": "p", "appId": "a", "configBaseUrl": "file:///r", "colour": 1})", false,
         engine::DependencyStatus::UnavailableSettingsInvalid, "/colour: unknown setting"},
        {"wrong type", R"({"projectId": 7, "appId": "a", "configBaseUrl": "file:///r"})", false,
         engine::DependencyStatus::UnavailableSettingsInvalid, "/projectId: expected string"},
        {"network base without a key",
         R"({"projectId": "p", "appId": "a", "configBaseUrl": "https://c",
             "installationsBaseUrl": "https://i"})",
         false, engine::DependencyStatus::UnavailableSettingsInvalid,
         "/apiKey: must be set for a network config base"},
        {"collector without a secret",
         R"({"projectId": "p", "appId": "a", "configBaseUrl": "file:///r",
             "analyticsBaseUrl": "https://a"})",
         false, engine::DependencyStatus::UnavailableSettingsInvalid,
         "/apiSecret: must be set when analyticsBaseUrl is"},
        {"data directory not writable", valid, true,
         engine::DependencyStatus::UnavailableDataDirectoryNotWritable, "is not writable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path content = dir.path() / "content";
        fs::create_directories(content / "settings");
        // With no settings text the directory exists but the file does not, which tells a missing
        // file from an invalid one.
        if (c.settings) std::ofstream(content / "settings" / "services.json") << *c.settings;
        const fs::path data = dir.path() / "data";
        // A plain file where the directory should be cannot hold any files, whatever the rights of
        // the user running the tests.
        if (c.dataDirIsAFile) std::ofstream(data) << "not a directory";
        auto log = std::make_shared<engine::CaptureSink>();
        engine::Log::addSink(log);
        {
            // The inner block destroys the engine before the sink is removed and before the
            // temporary directory goes out of scope.
            engine::EngineOptions options;
            options.dataDir = data;
            options.contentDir = content;
            engine::Engine engine(options);
            engine::installPlatform(engine);
            StatManager* stat = StatManager::Instance();
            stat->MyStart();
            // Half a second of frames: time for the check to answer, and for a fetch started in
            // spite of the failure to show itself.
            for (int i = 0; i < 30; ++i)
                engine.step(1.0f / 60);
            EXPECT_EQ(stat->dependencyStatus, c.status);
            // This flag says that the check has finished, not that it succeeded; firebaseSupported
            // carries the result.
            EXPECT_TRUE(stat->firebaseInitialized);
            EXPECT_FALSE(stat->firebaseSupported);
            EXPECT_FALSE(stat->remoteFetched);
            // `failed` counts the exact summary line and `named` the lines that mention the cause,
            // both at error level only; `enabling` counts its line at any level.
            int failed = 0, enabling = 0, named = 0;
            for (const auto& entry : log->entries()) {
                const bool error = entry.level == engine::LogLevel::Error;
                failed += error && entry.text == std::string(
                                                     "Could not resolve all Firebase "
                                                     "dependencies: ") +
                                                     engine::dependencyStatusName(c.status);
                named += error && entry.text.find(c.errorMentions) != std::string::npos;
                enabling += entry.text == "Enabling data collection.";
            }
            // The summary must appear exactly once, while the cause may be named in more than one
            // error line.
            EXPECT_EQ(failed, 1);
            EXPECT_GE(named, 1) << "no error line names the fault: " << c.errorMentions;
            EXPECT_EQ(enabling, 0);
            // Reads as 0 rather than the default of 5, so the failed check also left the defaults
            // unregistered.
            EXPECT_EQ(StatManager::GetValueInt("ns_ad_click_protection_count"), 0);
        }
        // Undoes addSink(), so the next case's lines do not reach this case's sink as well.
        engine::Log::removeSink(log);
    }
}

}  // namespace
