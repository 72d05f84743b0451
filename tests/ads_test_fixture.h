/*
 * Lets a test script ad responses and observe what the ads service does with them. A test
 * registers XML under a name with serve, steps the engine, and reads back the ad requests, media
 * downloads and tracking hits that the server recorded. The XML builders write the server's own
 * addresses into the ads, so wrappers, media and tracking all lead back to this process. Handlers
 * run on server threads while the test steps the engine, so the recorded state sits behind one
 * mutex and the getters return copies.
 */
#pragma once

// A VAST ad server on 127.0.0.1 in the test process, and an engine running the real ads
// service against it through the real HTTP client.

#include "engine/app/platform.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/http_client.h"
#include "engine/services/vast_mobile_ads.h"
#include "local_http_server.h"
#include "media_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ads_test {

namespace fs = std::filesystem;

// Serves /vast/NAME (text set by the test), /media/* (a one-second video and a picture) and
// /track/NAME (records each hit with its query).
class AdServer {
  public:
    AdServer() {
        mediaDir();  // made before a test starts loading, not inside its first media request
        http.server.Get(R"(/vast/(.+))",
                        [this](const httplib::Request& request, httplib::Response& response) {
                            std::string body;
                            int delayMs = 0;
                            {
                                // Held for the lookup only and released before the delay, so a
                                // slow ad response does not block other handlers or the test's
                                // getters.
                                std::lock_guard lock(mutex_);
                                // Recorded before the lookup, so requests that end in 404 are
                                // listed too.
                                vastRequests_.push_back(request.target);
                                // The route matches the path without the query, so a body served
                                // as "banner-x.xml" is found whatever parameters the ad tag adds.
                                auto it = responses_.find(request.matches[1]);
                                if (it == responses_.end()) {
                                    response.status = 404;
                                    return;
                                }
                                // Copied, because serve may replace the stored text once the lock
                                // is released.
                                body = it->second;
                                delayMs = delays_[request.matches[1]];
                            }
                            if (delayMs > 0)
                                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                            response.set_content(body, "application/xml");
                        });
        http.server.Get(
            R"(/media/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
                const std::string name = request.matches[1];
                {
                    // Counted before the wait and before the file is opened, so a test can see
                    // that a slow download has begun. The key keeps the prefix: slow-video.mp4 and
                    // video.mp4 are counted apart.
                    std::lock_guard lock(mutex_);
                    ++mediaHits_[name];
                }
                // "slow-NAME" arrives after three seconds.
                if (name.rfind("slow-", 0) == 0)
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                // The five characters of "slow-" are cut off, so slow-video.mp4 sends the bytes of
                // video.mp4.
                std::ifstream in(mediaDir() / (name.rfind("slow-", 0) == 0 ? name.substr(5) : name),
                                 std::ios::binary);
                if (!in) {
                    response.status = 404;
                    return;
                }
                // The extra parentheses around the first iterator keep this from being parsed as a
                // function declaration.
                const std::string bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
                response.set_content(bytes, name.ends_with(".png") ? "image/png" : "video/mp4");
            });
        http.server.Get(R"(/track/(.+))", [this](const httplib::Request& request,
                                                 httplib::Response& response) {
            std::lock_guard lock(mutex_);
            std::string query;
            // The query is rebuilt from the parsed parameters, so values appear decoded and the
            // order need not be the one sent. A request for /track/a-error?code=400 is stored as
            // "a-error?code=400".
            for (const auto& [key, value] : request.params)
                query += (query.empty() ? "" : "&") + key + "=" + value;
            hits_.push_back(std::string(request.matches[1]) + (query.empty() ? "" : "?" + query));
            response.status = 204;
        });
    }

    // Made once per test process, removed at its exit.
    static const fs::path& mediaDir() {
        // Function-local statics are initialised once even when several threads call this, and a
        // second caller waits for the first. The directory is declared before the path computed
        // from it, so it also outlives that path.
        static const TempDir media;
        static const fs::path dir = [] {
            const fs::path d = media.path();
            media_test::makeRedBlueVideo(d / "video.mp4");
            media_test::makeRedBlueVideo(d / "long.mp4", 2.5);
            // Served with the content type of a video but not decodable, for tests of media that
            // downloads and then fails to play.
            std::ofstream(d / "broken.mp4") << "no video in here";
            fs::copy_file(fs::path(BLASTLINE_DEFAULT_CONTENT) / "ads" / "house_banner.png",
                          d / "banner.png", fs::copy_options::overwrite_existing);
            return d;
        }();
        return dir;
    }

    // Replaces both the text and the delay of an earlier call for the same name, so leaving out
    // delayMs removes a delay set before. Names include the extension, as in "banner-x.xml".
    void serve(const std::string& name, std::string body, int delayMs = 0) {
        std::lock_guard lock(mutex_);
        responses_[name] = std::move(body);
        delays_[name] = delayMs;
    }
    std::string url(const std::string& path) const { return http.url(path); }
    std::vector<std::string> hits() const {
        std::lock_guard lock(mutex_);
        return hits_;
    }
    // Accepts the bare name or the name followed by "?", so "a-progress" does not count
    // "a-progress-0.4s". It takes no lock itself: hits() does, and the mutex is not recursive.
    int hitCount(const std::string& name) const {
        int n = 0;
        for (const std::string& hit : hits())
            if (hit == name || hit.rfind(name + "?", 0) == 0) ++n;
        return n;
    }
    // The targets (path and query, as sent) of the ad requests the server received.
    std::vector<std::string> vastRequests() const {
        std::lock_guard lock(mutex_);
        return vastRequests_;
    }
    int mediaHits(const std::string& name) const {
        std::lock_guard lock(mutex_);
        // A name that was never requested counts as 0, and find avoids adding an entry for it.
        auto it = mediaHits_.find(name);
        return it == mediaHits_.end() ? 0 : it->second;
    }

    // A VAST 3 inline video ad of the one-second video, with tracking under /track/PREFIX-*.
    std::string inlineVideo(const std::string& prefix, const std::string& media = "video.mp4",
                            const std::string& skipOffset = "") const {
        // With the prefix "a" the start event is recorded as "a-start", so ads with different
        // prefixes can be told apart in one test.
        const std::string t = url("/track/" + prefix + "-");
        // An empty offset leaves the attribute out altogether instead of writing an empty one.
        const std::string skip = skipOffset.empty() ? "" : " skipoffset=\"" + skipOffset + "\"";
        // The declared duration stays one second whatever media is named, also for long.mp4. The
        // bracketed macros are left for the ads service to fill in, and the query's ampersand is
        // written as an entity because this is XML text.
        return "<VAST version=\"3.0\"><Ad id=\"" + prefix +
               "\"><InLine><AdSystem>t</AdSystem>"
               "<Impression>" +
               t +
               "impression?ts=[TIMESTAMP]&amp;cb=[CACHEBUSTING]</Impression>"
               "<Error>" +
               t +
               "error?code=[ERRORCODE]</Error>"
               "<ViewableImpression><Viewable>" +
               t + "viewable</Viewable><NotViewable>" + t +
               "notViewable</NotViewable><ViewUndetermined>" + t +
               "viewUndetermined</ViewUndetermined></ViewableImpression>"
               "<Creatives><Creative><Linear" +
               skip +
               "><Duration>00:00:01</Duration>"
               "<TrackingEvents>"
               "<Tracking event=\"start\">" +
               t +
               "start</Tracking>"
               "<Tracking event=\"firstQuartile\">" +
               t +
               "firstQuartile</Tracking>"
               "<Tracking event=\"midpoint\">" +
               t +
               "midpoint</Tracking>"
               "<Tracking event=\"thirdQuartile\">" +
               t +
               "thirdQuartile</Tracking>"
               "<Tracking event=\"complete\">" +
               t +
               "complete</Tracking>"
               "<Tracking event=\"skip\">" +
               t +
               "skip</Tracking>"
               "<Tracking event=\"close\">" +
               t + "close</Tracking>" + moreTracking(t) +
               "</TrackingEvents>"
               "<VideoClicks><ClickThrough>https://shop.example/game</ClickThrough>"
               "<ClickTracking>" +
               t +
               "click</ClickTracking></VideoClicks>"
               "<MediaFiles><MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"64\" "
               "height=\"48\">" +
               url("/media/" + media) +
               "</MediaFile></MediaFiles>"
               "</Linear></Creative></Creatives></InLine></Ad></VAST>";
    }
    // The events beyond the quartiles, each under /track/PREFIX-EVENT; progress at 0.4 s and 60 %.
    static std::string moreTracking(const std::string& t) {
        std::string xml;
        for (const char* event :
             {"pause", "resume", "mute", "unmute", "closeLinear", "loaded", "notUsed"})
            xml += std::string("<Tracking event=\"") + event + "\">" + t + event + "</Tracking>";
        // With the one-second duration declared by inlineVideo, 60 % falls at 0.6 s, after the
        // fixed 0.4 s mark. The name says "pc" because a percent sign in an address would begin an
        // escape.
        xml += "<Tracking event=\"progress\" offset=\"00:00:00.400\">" + t +
               "progress-0.4s</Tracking><Tracking event=\"progress\" offset=\"60%\">" + t +
               "progress-60pc</Tracking>";
        return xml;
    }
    std::string wrapper(const std::string& prefix, const std::string& next) const {
        // The wrapper has a prefix of its own, so its hits are distinct from those of the ad it
        // leads to. A chain is built by serving each link under the name that the previous one
        // passes as next.
        const std::string t = url("/track/" + prefix + "-");
        return "<VAST version=\"2.0\"><Ad><Wrapper><AdSystem>w</AdSystem>"
               "<VASTAdTagURI>" +
               url("/vast/" + next) +
               "</VASTAdTagURI>"
               "<Impression>" +
               t +
               "impression</Impression>"
               "<Error>" +
               t +
               "error?code=[ERRORCODE]</Error>"
               "<Creatives><Creative><Linear><TrackingEvents>"
               "<Tracking event=\"start\">" +
               t +
               "start</Tracking>"
               "</TrackingEvents></Linear></Creative></Creatives></Wrapper></Ad></VAST>";
    }
    std::string banner(const std::string& prefix, const std::string& clickThrough) const {
        const std::string t = url("/track/" + prefix + "-");
        // The click address stands in a CDATA section, so it may contain ampersands unescaped, but
        // not the sequence that closes the section.
        return "<VAST version=\"4.0\"><Ad><InLine><Impression>" + t +
               "impression</Impression><ViewableImpression><Viewable>" + t +
               "viewable</Viewable><NotViewable>" + t +
               "notViewable</NotViewable><ViewUndetermined>" + t +
               "viewUndetermined</ViewUndetermined></ViewableImpression>"
               "<Creatives><Creative><CompanionAds><Companion width=\"320\" height=\"50\">"
               "<StaticResource creativeType=\"image/png\">" +
               url("/media/banner.png") + "</StaticResource><CompanionClickThrough><![CDATA[" +
               clickThrough + "]]></CompanionClickThrough><CompanionClickTracking>" + t +
               "click</CompanionClickTracking></Companion></CompanionAds></Creative>"
               "</Creatives></InLine></Ad></VAST>";
    }

    LocalHttpServer http;

  private:
    // Guards all the containers below; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, std::string> responses_;
    std::map<std::string, int> delays_;
    std::map<std::string, int> mediaHits_;
    std::vector<std::string> hits_;
    std::vector<std::string> vastRequests_;
};

// An engine with the ads service whose ad tags are /vast/{format}-{unit}.xml on the server.
class AdsServiceFixture : public ::testing::Test {
  protected:
    AdsServiceFixture()
        : e([this] {
              // This runs while members are still being initialised. It may read dataDir because
              // that is declared before the engine.
              engine::EngineOptions options;
              options.dataDir = dataDir;
              options.contentDir = BLASTLINE_DEFAULT_CONTENT;
              return options;
          }()) {
        // Added before the service is created, so whatever it logs while starting is captured.
        engine::Log::addSink(log);
        engine::installPlatform(e);
        engine::VastMobileAds::Options options;
        // Format and unit choose the served name: a banner for the unit "x" asks for
        // /vast/banner-x.xml. The remaining parameters can be checked through vastRequests.
        options.settings.adTagTemplate = server.url(
            "/vast/{format}-{unit}.xml?test={test}&lat=[LIMITADTRACKING]&cb=[CACHEBUSTING]");
        // Both limits are half of the three seconds that "slow-" media takes, so such a download
        // overruns its limit. An ad response overruns when serve is given a delay above 1500 ms.
        options.settings.responseTimeout = std::chrono::milliseconds(1500);
        options.settings.mediaTimeout = std::chrono::milliseconds(1500);
        options.contentDir = BLASTLINE_DEFAULT_CONTENT;
        options.cacheDir = dataDir / "ad_cache";
        // These callbacks read the fixture's fields when called, so a test can change
        // installationId or soundOn after the service exists. Opened addresses are collected
        // instead of being passed to a browser.
        options.installationId = [this] { return installationId; };
        options.soundEnabled = [this] { return soundOn; };
        options.openAddress = [this](const std::string& address) { opened.push_back(address); };
        ads = e.addSystem(
            std::make_unique<engine::VastMobileAds>(e, e.get<engine::HttpClient>(), options));
    }
    // The sink list belongs to the whole process, so a sink left behind would go on collecting in
    // later tests.
    ~AdsServiceFixture() override { engine::Log::removeSink(log); }

    // Steps 1/60 s frames (giving the server and decoder threads a moment) until `done`. With
    // `maxFrames`, the wait is bounded in game time; without, it waits on the server and decoder
    // threads, which run in wall time, so it is bounded in wall time, generously, since a loaded
    // machine slows them down.
    template <typename Done>
    bool stepUntil(Done done, std::optional<int> maxFrames = std::nullopt) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        // The condition is tested before each step, so one that already holds costs no frame. A
        // limit of 60 allows at most 60 steps, one second of game time.
        for (int i = 0; maxFrames ? i < *maxFrames : Clock::now() < deadline; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            e.step(1.0f / 60.0f);
        }
        // Asked once more, since the last step may have met the condition.
        return done();
    }
    // Tracking pixels are fire-and-forget: wait until the server has seen `count` hits of `name`.
    bool waitForHits(const std::string& name, int count) {
        // More hits than asked for also end the wait, so a test that wants an exact number must
        // compare hitCount afterwards.
        return stepUntil([&] { return server.hitCount(name) >= count; });
    }

    // Declared before the engine and so destroyed after it: the engine is gone before the server
    // stops and the data directory is removed.
    AdServer server;
    TempDir data;
    const fs::path dataDir = data.path();
    engine::Engine e;
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    // Not owned: the engine holds the service, so this is usable only while e lives.
    engine::VastMobileAds* ads = nullptr;
    std::string installationId;
    bool soundOn = true;
    std::vector<std::string> opened;
};

}  // namespace ads_test
