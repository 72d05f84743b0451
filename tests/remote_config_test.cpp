/*
 * Runs the remote configuration client against a fake Firebase behind a local HTTP server, then
 * checks the reply, token, Retry-After, locale and settings parsers on their own. In the fixture
 * tests a client made by run() stands for one launch of the game: fetch() pumps it until its
 * callback reports a status, and activate() then puts the fetched values into use. What one launch
 * leaves for the next goes through files in the shared data directory. Time comes from the
 * fixture's `now`, which moves only when a test adds to it, so token and throttle expiry can be
 * checked to the second.
 */
#include "engine/core/log.h"
#include "engine/net/curl_http_client.h"
#include "engine/services/firebase_remote_config.h"
#include "engine/services/remote_config_reply.h"
#include "engine/services/remote_config_request.h"
#include "engine/services/service_settings.h"
#include "fake_firebase.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::system_clock;

// Clients returned by run() use `http` and read `now` through `this`, so they must be gone before
// the fixture is. The tests keep them as locals or temporaries, which guarantees that.
class RemoteConfigTest : public ::testing::Test {
  protected:
    // Member initialisers run before this body, so `log` already holds a sink although it is
    // declared last. Log is shared by the whole process, hence the matching removal in the
    // destructor: without it a later test would still write into this one's sink.
    RemoteConfigTest() { Log::addSink(log); }
    ~RemoteConfigTest() override { Log::removeSink(log); }

    // The limits are part of the tests: the 2 s total time-out ends well before the 10 s that
    // fetch() waits, and 4096 bytes is less than the oversized reply in the failure cases.
    ServiceSettings settings() const {
        ServiceSettings s;
        s.projectId = "blastline-test";
        s.apiKey = "AIzaSECRETKEY";
        s.appId = "1:42:android:abc";
        s.installationsBaseUrl = server.url();
        s.configBaseUrl = server.url();
        s.totalTimeout = 2000ms;
        s.maxReplyBytes = 4096;
        return s;
    }
    // One run of the game: a fresh client over the same data directory.
    std::unique_ptr<FirebaseRemoteConfig> run(ServiceSettings s) {
        // The lambda reads `now` when it is called, not when the client is made, so advancing
        // `now` also moves the clock of a client that already exists.
        return std::make_unique<FirebaseRemoteConfig>(http, s, dataDir.path(),
                                                      [this] { return now; });
    }
    std::unique_ptr<FirebaseRemoteConfig> run() { return run(settings()); }

    // Waits on the real steady clock because `now` stands still by itself. If no callback comes
    // within 10 s the result is empty, which equals no status, so a stuck fetch shows up as a
    // failed comparison and not as a hung test. A callback made inside config.fetch() itself skips
    // the loop.
    std::optional<FetchTaskStatus> fetch(FirebaseRemoteConfig& config) {
        std::optional<FetchTaskStatus> result;
        config.fetch([&](FetchTaskStatus status) { result = status; });
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!result && std::chrono::steady_clock::now() < end) {
            http.poll();
            config.poll();
            std::this_thread::sleep_for(1ms);
        }
        return result;
    }
    // Matches a substring in everything captured since the last clear. A loop over cases that
    // expect the same text must call log->clear() first, or a line from an earlier case would
    // satisfy a later one.
    bool logMentions(std::string_view text) const {
        for (const auto& entry : log->entries())
            if (entry.text.find(text) != std::string::npos) return true;
        return false;
    }

    LocalHttpServer server;
    // Takes a reference to `server`, so `server` has to stay declared above it.
    FakeFirebase firebase{server};
    CurlHttpClient http;
    TempDir dataDir;
    // A whole number of seconds: the state files hold times as integers, so a throttle end that
    // was stored and read back can still equal `now` plus a duration exactly.
    system_clock::time_point now = system_clock::from_time_t(1'800'000'000);
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
};

// Follows two launches over one data directory. The first has to register and then fetch; the
// second may only fetch, with the id and token the first one left on disk.
TEST_F(RemoteConfigTest, RegistersAnInstallationThenFetchesWithItsTokenAndKeepsItForTheNextRun) {
    auto config = run();
    config->setDefaults(
        {{"ns_ad_click_protection_count", 5}, {"ns_ad_admanager_impl", "google_basic"}});
    // The data directory starts empty and nothing has been fetched, so there is no id yet.
    EXPECT_EQ(config->installationId(), "");
    EXPECT_EQ(fetch(*config), FetchTaskStatus::Completed);
    EXPECT_EQ(config->installationId(), "fid1");  // the server's answer

    const auto installations = firebase.seen(firebase.installations);
    ASSERT_EQ(installations.size(), 1u);
    EXPECT_EQ(installations[0].path, "/v1/projects/blastline-test/installations");
    EXPECT_EQ(installations[0].apiKeyHeader, "AIzaSECRETKEY");
    EXPECT_EQ(installations[0].body["appId"], "1:42:android:abc");
    EXPECT_EQ(installations[0].body["authVersion"], "FIS_v2");
    // The client proposes an id of its own with 22 characters, but the one it keeps is the id in
    // the server's answer, "fid1".
    EXPECT_EQ(installations[0].body["fid"].get<std::string>().size(), 22u);

    const auto fetches = firebase.seen(firebase.fetches);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].path, "/v1/projects/blastline-test/namespaces/firebase:fetch");
    // The API key travels in the query for a fetch but in a header for an installation, so keeping
    // it out of the log has to cover logged URLs as well.
    EXPECT_EQ(fetches[0].query, "key=AIzaSECRETKEY");
    EXPECT_EQ(fetches[0].body["appInstanceId"], "fid1");
    EXPECT_EQ(fetches[0].body["appInstanceIdToken"], "token1");
    // What template conditions match on, from the build and the system.
    EXPECT_EQ(fetches[0].body["appId"], "1:42:android:abc");
    EXPECT_EQ(fetches[0].body["appVersion"], BLASTLINE_VERSION);
    EXPECT_EQ(fetches[0].body["appBuild"], BLASTLINE_BUILD_NUMBER);
    for (const char* member : {"languageCode", "countryCode", "timeZone", "platformVersion"})
        EXPECT_TRUE(fetches[0].body[member].is_string()) << member;
    EXPECT_FALSE(fetches[0].body["platformVersion"].get<std::string>().empty());
    // Without the settings for a restricted key, no Android headers.
    EXPECT_EQ(fetches[0].androidPackage, "");
    EXPECT_EQ(installations[0].androidCert, "");

    // Fetched values wait for activation; defaults show through for keys the server lacks.
    EXPECT_EQ(config->value("ns_ad_click_protection_count"), "5");
    // The fetch already counts as a success here, while value() still gives the default 5 as the
    // text "5". Only activate() changes it to the server's "9".
    EXPECT_EQ(config->info().lastFetchStatus, LastFetchStatus::Success);
    EXPECT_EQ(config->info().fetchTime, now);
    config->activate();
    EXPECT_EQ(config->value("ns_ad_click_protection_count"), "9");
    EXPECT_EQ(config->value("ns_ad_admanager_impl"), "google_basic");
    EXPECT_EQ(config->value("absent"), std::nullopt);

    // The next run reuses the stored installation; its values start from the defaults again.
    auto next = run();
    EXPECT_EQ(next->installationId(), "fid1");
    // No setDefaults() was called on this client and activated values are not carried over, so the
    // key is unknown to it.
    EXPECT_EQ(next->value("ns_ad_click_protection_count"), std::nullopt);
    EXPECT_EQ(fetch(*next), FetchTaskStatus::Completed);
    // Still one registration after two completed fetches, so the second fetch took its token from
    // the stored installation.
    EXPECT_EQ(firebase.seen(firebase.installations).size(), 1u);
    EXPECT_EQ(firebase.seen(firebase.fetches).back().body["appInstanceIdToken"], "token1");
    // Secrets never reach the log.
    EXPECT_FALSE(logMentions("AIzaSECRETKEY"));
    EXPECT_FALSE(logMentions("refresh1"));
}

// Each case gets a client of its own without defaults, so the value of "k" can only come from that
// case's reply. The data directory is shared, so the installation made for the first case serves
// the rest.
TEST_F(RemoteConfigTest, RepliesCountByTheirState) {
    struct Case {
        std::string body;
        FetchTaskStatus status;
        std::optional<std::string> value;  // of "k" after activation
        std::string logLine;               // a line that must be written, if any
    };
    // The last two cases fault at different stages. INSTANCE_STATE_UNSPECIFIED is a state
    // parseFetchReply accepts and the client then refuses, while SOMETHING_ELSE already fails in
    // the parser, whose error names the path "/state".
    const Case cases[] = {
        // The public schema makes the state optional; the Android SDK takes its absence as an
        // update (older servers sent none).
        {R"({"entries": {"k": "new"}})", FetchTaskStatus::Completed, "new", ""},
        {R"({"entries": {"k": "new"}, "state": "UPDATE"})", FetchTaskStatus::Completed, "new", ""},
        {R"({"state": "NO_TEMPLATE"})", FetchTaskStatus::Completed, std::nullopt, ""},
        {R"({"state": "EMPTY_CONFIG"})", FetchTaskStatus::Completed, std::nullopt, ""},
        {R"({"state": "INSTANCE_STATE_UNSPECIFIED", "entries": {"k": "new"}})",
         FetchTaskStatus::Faulted, std::nullopt, "INSTANCE_STATE_UNSPECIFIED"},
        {R"({"state": "SOMETHING_ELSE"})", FetchTaskStatus::Faulted, std::nullopt, "/state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        firebase.fetchBody = c.body;
        auto config = run();
        EXPECT_EQ(fetch(*config), c.status);
        config->activate();
        EXPECT_EQ(config->value("k"), c.value);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logMentions(c.logLine));
        }
    }
    // NO_CHANGE keeps the values in use.
    firebase.fetchBody = R"({"entries": {"k": "first"}})";
    // One client has to make both fetches: values live only in memory, so a second client would
    // have nothing for NO_CHANGE to keep.
    auto config = run();
    ASSERT_EQ(fetch(*config), FetchTaskStatus::Completed);
    config->activate();
    firebase.fetchBody = R"({"state": "NO_CHANGE"})";
    EXPECT_EQ(fetch(*config), FetchTaskStatus::Completed);
    config->activate();
    EXPECT_EQ(config->value("k"), "first");
}

TEST_F(RemoteConfigTest, AKeyRestrictedToTheAndroidAppGetsThePackageAndCertificateHeaders) {
    ServiceSettings s = settings();
    s.androidPackage = "com.tavrin.blastline";
    s.androidCertificate = "0123456789ABCDEF0123456789ABCDEF01234567";
    // The temporary client lives until the end of the full expression, which covers the whole wait
    // inside fetch().
    ASSERT_EQ(fetch(*run(s)), FetchTaskStatus::Completed);
    for (const auto& seen :
         {firebase.seen(firebase.installations).at(0), firebase.seen(firebase.fetches).at(0)}) {
        EXPECT_EQ(seen.androidPackage, "com.tavrin.blastline") << seen.path;
        EXPECT_EQ(seen.androidCert, "0123456789ABCDEF0123456789ABCDEF01234567") << seen.path;
    }
    EXPECT_EQ(firebase.seen(firebase.fetches).at(0).body["packageName"], "com.tavrin.blastline");
    // The settings file may give the certificate as keytool prints it.
    const std::string required =
        R"("projectId": "p", "appId": "a", "configBaseUrl": "file:///r", )";
    // Twenty colon-separated pairs in lower case must come out as the same 40 digits in upper case
    // without colons, the form the header check above expects.
    auto load = parseServiceSettings(
        "{" + required +
            R"("androidCertificate": "01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67"})",
        "services.json", "/content");
    ASSERT_TRUE(load.settings) << load.error;
    EXPECT_EQ(load.settings->androidCertificate, "0123456789ABCDEF0123456789ABCDEF01234567");
    // Two bytes are too short for a certificate fingerprint, so the settings are refused as a
    // whole and the error names the key.
    load = parseServiceSettings("{" + required + R"("androidCertificate": "12:34"})",
                                "services.json", "/content");
    EXPECT_FALSE(load.settings);
    EXPECT_NE(load.error.find("/androidCertificate"), std::string::npos) << load.error;
}

TEST(RemoteConfigClient, LocaleAndTimeZoneComeFromTheSystemsForms) {
    // The encoding after "." and the modifier after "@" are dropped, "_" becomes "-" and the
    // country is put in upper case: "en_GB.UTF-8@euro" gives "en-GB" and "GB". "C.UTF-8" is
    // refused like plain "C". For refused names the outputs are not checked, so callers should
    // rely on the return value.
    const std::tuple<const char*, bool, const char*, const char*> locales[] = {
        {"de_DE.UTF-8", true, "de-DE", "DE"},
        {"pt_br", true, "pt-BR", "BR"},
        {"fr", true, "fr", ""},
        {"en_GB.UTF-8@euro", true, "en-GB", "GB"},
        {"C", false, "", ""},
        {"POSIX", false, "", ""},
        {"C.UTF-8", false, "", ""},
        {"", false, "", ""},
        {"1_2", false, "", ""},
    };
    for (const auto& [posix, known, language, country] : locales) {
        std::string languageCode, countryCode;
        EXPECT_EQ(localeFromPosix(posix, languageCode, countryCode), known) << posix;
        if (known) {
            EXPECT_EQ(languageCode, language) << posix;
            EXPECT_EQ(countryCode, country) << posix;
        }
    }
    // A leading ":", the zoneinfo directory and a trailing newline are stripped to reach the zone
    // name. A POSIX rule such as "CET-1CEST,..." or a path outside zoneinfo names no zone and
    // gives an empty string.
    const std::pair<const char*, const char*> zones[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {"Etc/GMT+5\n", "Etc/GMT+5"},
        {"UTC", "UTC"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", ""},
        {"/etc/localtime", ""},
        {"", ""},
    };
    for (const auto& [text, zone] : zones)
        EXPECT_EQ(ianaZoneFrom(text), zone) << text;
}

TEST_F(RemoteConfigTest, AnExpiredTokenIsRenewedWithTheRefreshTokenBeforeTheFetch) {
    firebase.tokenExpiresIn = "7200s";
    EXPECT_EQ(fetch(*run()), FetchTaskStatus::Completed);
    // The token was issued for 120 minutes, so 30 are left: it has not run out, yet the next run
    // must already renew it. That run is a new client, so it knows the expiry only from disk.
    now += 90min;  // within the renewal margin of the two-hour token
    EXPECT_EQ(fetch(*run()), FetchTaskStatus::Completed);
    const auto renewals = firebase.seen(firebase.renewals);
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].path,
              "/v1/projects/blastline-test/installations/fid1/authTokens:generate");
    EXPECT_EQ(renewals[0].authorization, "FIS_v2 refresh1");
    EXPECT_EQ(renewals[0].apiKeyHeader, "AIzaSECRETKEY");
    EXPECT_EQ(firebase.seen(firebase.fetches).back().body["appInstanceIdToken"], "renewed1");
    // The renewed token lasts a week: the run after needs no renewal.
    EXPECT_EQ(fetch(*run()), FetchTaskStatus::Completed);
    EXPECT_EQ(firebase.seen(firebase.renewals).size(), 1u);
    EXPECT_EQ(firebase.seen(firebase.installations).size(), 1u);
}

// A renewal refused because the server no longer knows the installation (401, 404) makes the
// next run register anew; other failures keep it for another try.
TEST_F(RemoteConfigTest, ARenewalForAnUnknownInstallationRegistersAnewNextRun) {
    // Each case takes three launches: one registers, one has its renewal refused, one recovers.
    // After 401 or 404 the third registers again, adding one installation; after 500 it renews the
    // stored one and adds none.
    firebase.tokenExpiresIn = "7200s";
    for (const auto& [status, registersAnew] :
         {std::pair{401, true}, std::pair{404, true}, std::pair{500, false}}) {
        SCOPED_TRACE(status);
        fs::remove_all(dataDir.path());  // a fresh install each time
        fs::create_directories(dataDir.path());
        EXPECT_EQ(fetch(*run()), FetchTaskStatus::Completed);
        // Counted after this case's own registration, because the fake keeps its records across
        // the cases and only the difference tells whether the last run registered anew.
        const size_t installations = firebase.seen(firebase.installations).size();
        now += 90min;  // the token needs renewing
        firebase.renewalStatus = status;
        EXPECT_EQ(fetch(*run()), FetchTaskStatus::Faulted);
        firebase.renewalStatus = 200;
        EXPECT_EQ(fetch(*run()), FetchTaskStatus::Completed);
        EXPECT_EQ(firebase.seen(firebase.installations).size(),
                  installations + (registersAnew ? 1 : 0));
    }
}

// The server asks for 120 s. At +60 s a new client must still hold back, and at +121 s the next
// one may ask again. Since these are separate clients, the end of the throttle has to come from
// the data directory.
TEST_F(RemoteConfigTest, ThrottlingKeepsLaterRunsFromAskingUntilRetryAfterHasPassed) {
    firebase.fetchStatus = 429;
    firebase.retryAfter = "120";
    auto config = run();
    config->setDefaults({{"ns_ad_click_protection_count", 5}});
    EXPECT_EQ(fetch(*config), FetchTaskStatus::Faulted);
    EXPECT_EQ(config->info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(config->info().lastFetchFailureReason, FetchFailureReason::Throttled);
    EXPECT_EQ(config->info().throttledEndTime, now + 120s);
    config->activate();
    EXPECT_EQ(config->value("ns_ad_click_protection_count"), "5");

    // A later run inside the window ends faulted at once, without a request.
    firebase.fetchStatus = 200;
    now += 60s;
    auto inside = run();
    EXPECT_EQ(fetch(*inside), FetchTaskStatus::Faulted);
    EXPECT_EQ(inside->info().lastFetchFailureReason, FetchFailureReason::Throttled);
    // The count is still the one from the throttled fetch, so the run inside the window sent
    // nothing.
    EXPECT_EQ(firebase.seen(firebase.fetches).size(), 1u);

    now += 61s;
    EXPECT_EQ(fetch(*run()), FetchTaskStatus::Completed);
    EXPECT_EQ(firebase.seen(firebase.fetches).size(), 2u);

    // Without a usable Retry-After, a minute.
    firebase.fetchStatus = 429;
    firebase.retryAfter.clear();
    auto unsaid = run();
    EXPECT_EQ(fetch(*unsaid), FetchTaskStatus::Faulted);
    EXPECT_EQ(unsaid->info().throttledEndTime, now + 60s);
}

TEST_F(RemoteConfigTest, RetryAfterIsClampedToADayAndALongerStoredThrottleIsIgnored) {
    // 7000000000 seconds is about 222 years. Added to `now` it still fits a nanosecond clock, so
    // it is the one-day limit that applies to it and not the overflow check in retryAfterTime().
    firebase.fetchStatus = 429;
    for (const char* retryAfter : {"7000000000", "Fri, 01 Jan 2200 00:00:00 GMT"}) {
        SCOPED_TRACE(retryAfter);
        firebase.retryAfter = retryAfter;
        auto config = run();
        EXPECT_EQ(fetch(*config), FetchTaskStatus::Faulted);
        EXPECT_EQ(config->info().throttledEndTime, now + 24h);
        // A fresh client reads the same end time back, so the limited value is what was stored.
        EXPECT_EQ(run()->info().throttledEndTime, now + 24h);
    }

    // A throttle stored beyond the clamp (by a build without it) does not hold fetching off.
    fs::create_directories(dataDir.path() / "remote_config");
    // Overwrites the stored state with a time far more than a day after `now` (1800000000). It is
    // well-formed, so it has to be ignored for its length and not reported as damage.
    std::ofstream(dataDir.path() / "remote_config/fetch_state.json")
        << R"({"throttledUntil": 7258118400, "lastFetchTime": 0})";
    firebase.fetchStatus = 200;
    auto config = run();
    // A default time_point, the clock's epoch, stands for no throttle.
    EXPECT_EQ(config->info().throttledEndTime, system_clock::time_point{});
    EXPECT_TRUE(logMentions("beyond the longest one allowed; ignored"));
    EXPECT_EQ(fetch(*config), FetchTaskStatus::Completed);
}

TEST_F(RemoteConfigTest, DamagedStateFilesAreReportedAndTheRunStartsWithoutThem) {
    struct Case {
        const char* file;
        std::string text;
    };
    // The identity fields in good order, so that in the cases built on them only the token field
    // can be at fault.
    const std::string valid =
        R"("projectId":"blastline-test","appId":"1:42:android:abc","fid":"f","refreshToken":"r")";
    // Covers broken JSON, wrong types and numbers out of range. 99999999999999 is a valid integer,
    // but as seconds it exceeds the roughly 9.2 billion a 64-bit nanosecond clock can count, and
    // 18446744073709551615 does not even fit a signed 64-bit integer.
    for (const Case& c : std::vector<Case>{
             {"fetch_state.json", "{\"throttledUntil\":"},
             {"fetch_state.json", R"({"throttledUntil":"x"})"},
             {"fetch_state.json", R"({"lastFetchTime":1.5})"},
             {"fetch_state.json", R"({"throttledUntil":99999999999999})"},
             {"fetch_state.json", R"({"lastFetchTime":-99999999999999})"},
             {"fetch_state.json", R"({"throttledUntil":18446744073709551615})"},
             {"installation.json", R"({"fid":5})"},
             {"installation.json", "{" + valid + R"(,"authToken":null})"},
             {"installation.json", "{" + valid + R"(,"authTokenExpiresAt":1e300})"},
             {"installation.json", "{" + valid + R"(,"authTokenExpiresAt":99999999999999})"},
         }) {
        SCOPED_TRACE(c.text);
        // Several cases expect the same message for the same file, so lines from earlier cases
        // must go first.
        log->clear();
        fs::remove_all(dataDir.path() / "remote_config");
        fs::create_directories(dataDir.path() / "remote_config");
        std::ofstream(dataDir.path() / "remote_config" / c.file) << c.text;
        const size_t installations = firebase.seen(firebase.installations).size();
        auto config = run();
        EXPECT_TRUE(logMentions(std::string(c.file) + " is damaged; starting without it"));
        EXPECT_EQ(config->info().throttledEndTime, system_clock::time_point{});
        EXPECT_EQ(config->installationId(), "");
        EXPECT_EQ(fetch(*config), FetchTaskStatus::Completed);
        // The whole remote_config directory was replaced, so the fetch_state.json cases have no
        // installation either, and every case registers exactly once more.
        EXPECT_EQ(firebase.seen(firebase.installations).size(), installations + 1);
    }
}

TEST_F(RemoteConfigTest, FailuresEndFaultedWithReasonErrorAndLeaveTheDefaults) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool hang = false;
        bool refused = false;
    };
    // The installation from the first case is kept, so later cases go straight to the fetch.
    const std::vector<Case> cases = {
        {"server error", 500, R"({"error":"internal"})"},
        {"malformed JSON", 200, R"({"entries": {"a": "1"}, "state": )"},
        {"not the format", 200, R"({"entries": {"a": 1}, "state": "UPDATE"})"},
        {"unknown state", 200, R"({"state": "MAYBE"})"},
        {"oversized", 200,
         R"({"state":"UPDATE","entries":{"a":")" + std::string(5000, 'x') + "\"}}"},
        {"time-out", 200, "{}", true},
        {"connection refused", 200, "{}", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firebase.fetchStatus = c.status;
        firebase.fetchBody = c.body;
        firebase.hangFetch = c.hang;
        ServiceSettings s = settings();
        // Shortens the wait for the request that is left hanging. The limit only has to run out
        // within the 10 s of fetch().
        if (c.hang) s.totalTimeout = 300ms;
        if (c.refused)
            s.installationsBaseUrl = s.configBaseUrl =
                "http://127.0.0.1:" + std::to_string(closedLocalPort());
        auto config = run(s);
        config->setDefaults({{"a", 7}});
        EXPECT_EQ(fetch(*config), FetchTaskStatus::Faulted);
        EXPECT_EQ(config->info().lastFetchStatus, LastFetchStatus::Failure);
        // Error and not Throttled also shows that no earlier case left a throttle behind: `now`
        // never moves here, so one would still hold.
        EXPECT_EQ(config->info().lastFetchFailureReason, FetchFailureReason::Error);
        config->activate();
        EXPECT_EQ(config->value("a"), "7");
    }
    server.release();
    EXPECT_FALSE(logMentions("AIzaSECRETKEY"));
    // The request URL is logged with the key replaced, so the check above does not pass merely
    // because nothing was logged.
    EXPECT_TRUE(logMentions("key=REDACTED"));
}

TEST_F(RemoteConfigTest, AFileReplyIsFetchedWithoutAnInstallation) {
    const fs::path reply = dataDir.path() / "reply.json";
    std::ofstream(reply) << R"({"entries": {"ns_ad_admanager_impl": "dummy"}, "state": "UPDATE"})";
    ServiceSettings s = settings();
    s.configBaseUrl = "file://" + reply.string();
    s.localFilesRoot = dataDir.path();
    s.installationsBaseUrl.clear();
    auto config = run(s);
    EXPECT_EQ(fetch(*config), FetchTaskStatus::Completed);
    config->activate();
    EXPECT_EQ(config->value("ns_ad_admanager_impl"), "dummy");
    EXPECT_TRUE(firebase.seen(firebase.installations).empty());
}

TEST(RemoteConfigReplyTest, FetchReplyStatesEntriesAndErrors) {
    struct Case {
        std::string text;
        bool ok;
        std::size_t entries;
        std::string errorMentions;
    };
    // The parser judges form only: INSTANCE_STATE_UNSPECIFIED is accepted here and refused by the
    // client. Errors carry the JSON path of the offending member, such as "/entries/n" for a value
    // that is not a string, and an empty value like "b" still counts as an entry.
    for (const Case& c : std::vector<Case>{
             {R"({"entries":{"a":"1","b":""},"state":"UPDATE","templateVersion":"4"})", true, 2,
              ""},
             {R"({"state":"NO_CHANGE"})", true, 0, ""},
             {R"({"state":"NO_TEMPLATE"})", true, 0, ""},
             {R"({"state":"EMPTY_CONFIG"})", true, 0, ""},
             {R"({"entries":{"a":"1"}})", true, 1, ""},  // no state: an update
             {R"({"state":"INSTANCE_STATE_UNSPECIFIED"})", true, 0, ""},
             {R"({"state":"STALE"})", false, 0, "/state: expected one of \"UPDATE\""},
             {R"({"state":"UPDATE","entries":[]})", false, 0, "/entries"},
             {R"({"state":"UPDATE","entries":{"n":3}})", false, 0, "/entries/n"},
             {R"([1,2])", false, 0, "object"},
             {R"({"state":)", false, 0, "parse error"},
             {"", false, 0, "parse error"},
             // A number beyond a double's range (a fuzzer finding: it ended the process).
             {R"({"state":"UPDATE","templateVersion":8888e8888})", false, 0, "number overflow"},
         }) {
        SCOPED_TRACE(c.text);
        const FetchReplyParse parsed = parseFetchReply(c.text);
        EXPECT_EQ(parsed.reply.has_value(), c.ok) << parsed.error;
        if (parsed.reply) {
            EXPECT_EQ(parsed.reply->entries.size(), c.entries);
        } else {
            EXPECT_NE(parsed.error.find(c.errorMentions), std::string::npos) << parsed.error;
        }
    }
}

// Token lifetimes are protobuf durations in JSON: whole seconds, a fraction dropped, then "s".
TEST(RemoteConfigReplyTest, TokenLifetimesAreDurationsInSeconds) {
    const std::pair<const char*, std::optional<std::chrono::seconds>> cases[] = {
        {"604800s", 604800s},   {"3600.5s", 3600s},    {"0s", 0s},
        {"3600", std::nullopt}, {"-5s", std::nullopt}, {"s", std::nullopt},
        {"1hs", std::nullopt},
    };
    for (const auto& [text, lifetime] : cases) {
        SCOPED_TRACE(text);
        // A token and its lifetime are enough for a valid reply, so a refusal can only be due to
        // the lifetime's text.
        const AuthTokenParse parsed =
            parseAuthTokenReply(nlohmann::json{{"token", "t"}, {"expiresIn", text}}.dump());
        ASSERT_EQ(parsed.token.has_value(), lifetime.has_value()) << parsed.error;
        if (lifetime) {
            EXPECT_EQ(parsed.token->expiresIn, *lifetime);
        }
    }
}

// 1e400 is above the largest double, about 1.8e308. The required keys are absent too, yet the
// overflow is what gets reported, because parsing fails before any key is looked at.
TEST(ServiceSettingsTest, ANumberBeyondADoubleIsRefusedNotFatal) {
    const ServiceSettingsLoad load =
        parseServiceSettings(R"({"fetchTimeoutSeconds": 1e400})", "services.json", "/content");
    EXPECT_EQ(load.problem, ServiceSettingsLoad::Problem::Invalid);
    EXPECT_NE(load.error.find("services.json: "), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("number overflow parsing '1e400'"), std::string::npos) << load.error;
}

TEST(ServiceSettingsTest, ReadsBasesAndCountsAndNamesTheKeyItRefuses) {
    const std::string required = R"("projectId": "p", "appId": "a")";
    const ServiceSettingsLoad load =
        parseServiceSettings("{" + required + R"(, "configBaseUrl": "file://{content}/reply.json/",
                             "connectTimeoutMs": 250})",
                             "services.json", "/content");
    ASSERT_TRUE(load.settings) << load.error;
    EXPECT_EQ(load.settings->configBaseUrl, "file:///content/reply.json");
    EXPECT_EQ(load.settings->connectTimeout, 250ms);
    EXPECT_EQ(load.settings->totalTimeout, 15000ms);

    struct Case {
        std::string text;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"appId": "a", "configBaseUrl": "file:///r"})", "/projectId: must be set"},
             {"{" + required + R"(, "configBaseUrl": ""})", "/configBaseUrl: must be set"},
             {"{" + required + R"(, "configBaseUrl": "file:///r", "maxReplyBytes": 0})",
              "/maxReplyBytes: must be above 0, got 0"},
             {"{" + required + R"(, "configBaseUrl": "file:///r", "totalTimeoutMs": "5"})",
              "/totalTimeoutMs: expected integer, got string"},
             // A base must name its scheme before "{content}" is filled in.
             {"{" + required + R"(, "configBaseUrl": "{content}/reply.json"})",
              "/configBaseUrl: expected an http://, https:// or file:// URL"},
             {"{" + required + R"(, "configBaseUrl": "ftp://c?key=SECRET"})",
              "/configBaseUrl: expected an http://, https:// or file:// URL"},
         }) {
        SCOPED_TRACE(c.text);
        const ServiceSettingsLoad refused = parseServiceSettings(c.text, "services.json", "/c");
        EXPECT_EQ(refused.problem, ServiceSettingsLoad::Problem::Invalid);
        EXPECT_NE(refused.error.find("services.json: " + c.error), std::string::npos)
            << refused.error;
        // The refused address may carry a key in its query, so the message must name the setting
        // without quoting its value.
        EXPECT_EQ(refused.error.find("SECRET"), std::string::npos) << refused.error;
    }
}

// The date lies 8 minutes after `now`. Text that is neither a number nor a date, and negative
// numbers, give nothing, which leaves the caller to pick its own delay.
TEST(RemoteConfigReplyTest, RetryAfterTakesSecondsOrAnHttpDate) {
    const auto now = system_clock::from_time_t(1'445'412'000);  // 2015-10-21 07:20:00 UTC
    EXPECT_EQ(retryAfterTime("120", now), now + 120s);
    EXPECT_EQ(retryAfterTime("Wed, 21 Oct 2015 07:28:00 GMT", now), now + 8min);
    EXPECT_EQ(retryAfterTime("soon", now), std::nullopt);
    EXPECT_EQ(retryAfterTime("-5", now), std::nullopt);
    EXPECT_EQ(retryAfterTime("", now), std::nullopt);
    // Beyond what the clock can count: none, rather than an overflow (fuzzer findings).
    EXPECT_EQ(retryAfterTime("Wed, 21 Oct 2 07:28:00 GMT", now), std::nullopt);
    EXPECT_EQ(retryAfterTime("Wed, 21 Oct 9999 07:28:00 GMT", now), std::nullopt);
    EXPECT_EQ(retryAfterTime("9223372036854775807", now), std::nullopt);
    // As nanoseconds this number of seconds just fits 64 bits, but adding it to `now` does not, so
    // the sum has to be checked as well as the count.
    EXPECT_EQ(retryAfterTime("9223372036", now), std::nullopt);
}

}  // namespace
}  // namespace engine
