/*
 * Runs rewarded, interstitial and banner ads from request to closing against a test server that
 * hands out VAST responses and media and keeps a list of the tracking requests it hears. A loading
 * test first registers its XML under a name made of the ad kind and the unit, then creates the ad,
 * attaches callbacks, calls load and steps the engine until a callback or state change shows the
 * outcome. Only then does it show the ad, drive the view as a player would, and compare callbacks
 * with the hits on the server. Hits add up over a whole test, so ads are told apart by the prefix
 * given to their tracking addresses. The final test loads nothing and checks how the ad tag
 * address marks test devices.
 */
#include "ads_test_fixture.h"
#include "engine/input/input.h"
#include "engine/services/ad_views.h"
#include "engine/ui/rect.h"

#include <sys/stat.h>

namespace engine {
namespace {

namespace fs = std::filesystem;
using ads_test::AdsServiceFixture;

// Records what an ad object reports.
struct Events {
    // The attach method leaves earned alone, because the reward callback belongs to the rewarded
    // ad itself and not to AdEvents; tests that need the count set onUserEarnedReward by hand.
    int loaded = 0, opened = 0, closed = 0, clicked = 0, earned = 0;
    // Keeps every message and not just a count, so a test can check that exactly one failure came
    // and which VAST code it names.
    std::vector<std::string> failures;

    // The callbacks capture this object's address, so it must stay where it is after attaching and
    // must still exist whenever the engine is stepped with the ad alive. Handlers set earlier on
    // the same five events are replaced.
    void attach(AdEvents& events) {
        events.onLoaded = [this] { ++loaded; };
        events.onFailedToLoad = [this](const AdError& e) { failures.push_back(e.message); };
        events.onOpening = [this] { ++opened; };
        events.onClosed = [this] { ++closed; };
        events.onClicked = [this] { ++clicked; };
    }
};

class AdsServiceTest : public AdsServiceFixture {
  protected:
    // Searches the world anew on each call, so a test sees the view on screen at that moment and
    // not one left from an earlier ad. The result is null when there is none, hence the checks
    // before the first use.
    FullScreenAdView* view() { return e.world().findFirst<FullScreenAdView>(); }
    // Hidden banners must be found too: the banner test calls hide and then asks the same object
    // whether it is visible.
    BannerAdView* banner() { return e.world().findFirst<BannerAdView>(/*includeHidden=*/true); }
};

// Follows one rewarded ad through load, show, completion and close. The reward is counted when the
// video completes, before the view is closed, and closing then needs no confirmation.
TEST_F(AdsServiceTest, RewardedVideoPlaysPausedGameEarnsOnCompletionAndTracksEachEventOnce) {
    // The prefix r starts the name of each tracking address in this response, which is why the
    // hits below read r-start, r-complete and so on.
    server.serve("rewarded-unit1.xml", server.inlineVideo("r"));
    auto ad = ads->createRewarded("unit1");
    Events events;
    events.attach(ad->events);
    ad->onUserEarnedReward = [&] { ++events.earned; };
    ad->load({});
    EXPECT_EQ(events.loaded, 0);  // never from inside the call
    // Waiting for either outcome ends the wait at once on a failure, and the next assertion then
    // prints the message instead of a bare timeout.
    ASSERT_TRUE(stepUntil([&] { return events.loaded || !events.failures.empty(); }));
    ASSERT_EQ(events.failures, std::vector<std::string>{});
    EXPECT_TRUE(ad->isLoaded());

    ads->setPauseAppWhileAdShows(true);
    // A scale other than 1 shows that closing the ad brings back the former value: a plain reset
    // to 1 would fail the 0.8 check at the end.
    e.time().timeScale = 0.8f;
    // Opening takes effect inside the call: the view, the opened count and the stopped time scale
    // are all checked below without a step in between.
    ad->show();
    EXPECT_FALSE(ad->isLoaded());  // one show per load
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(events.opened, 1);
    EXPECT_EQ(e.time().timeScale, 0.0f);
    EXPECT_TRUE(view()->closeOffered());  // closing early is possible, after a question
    EXPECT_EQ(view()->countdown()->text, "Reward in 1 s");

    // The time scale is 0 during this wait, so the video can reach its end only if its playback
    // does not run on scaled game time.
    ASSERT_TRUE(stepUntil([&] { return view()->complete(); }));
    EXPECT_EQ(events.earned, 1);
    EXPECT_EQ(view()->countdown()->text, "Reward earned");
    view()->Close();
    EXPECT_FALSE(view()->confirmShown());  // nothing to lose any more
    EXPECT_EQ(events.closed, 1);
    EXPECT_EQ(e.time().timeScale, 0.8f);

    for (const char* event : {"r-impression", "r-start", "r-firstQuartile", "r-midpoint",
                              "r-thirdQuartile", "r-complete", "r-close"}) {
        // The wait comes first because tracking requests reach the server some time after the
        // event; the exact count that follows then catches an event reported twice.
        EXPECT_TRUE(waitForHits(event, 1)) << event;
        EXPECT_EQ(server.hitCount(event), 1) << event;
    }
    EXPECT_EQ(server.hitCount("r-skip"), 0);
    EXPECT_EQ(server.hitCount("r-error"), 0);
    // Macros filled in: an ISO 8601 time and eight digits.
    for (const std::string& hit : server.hits())
        if (hit.rfind("r-impression", 0) == 0) {
            // An ISO 8601 time begins with its four-digit year, so ts=20 matches any date from
            // 2000 to 2099.
            EXPECT_NE(hit.find("ts=20"), std::string::npos) << hit;
            EXPECT_EQ(hit.find("[TIMESTAMP]"), std::string::npos) << hit;
            EXPECT_EQ(hit.find("[CACHEBUSTING]"), std::string::npos) << hit;
        }
}

// Takes both ways out of the question: the first Close is answered with Resume and the video goes
// on, the second with ConfirmClose, which closes the ad without a reward.
TEST_F(AdsServiceTest, ClosingARewardedVideoEarlyAsksAndThenLosesTheReward) {
    server.serve("rewarded-u.xml", server.inlineVideo("q"));
    auto ad = ads->createRewarded("u");
    Events events;
    events.attach(ad->events);
    ad->onUserEarnedReward = [&] { ++events.earned; };
    ad->load({});
    ASSERT_TRUE(stepUntil([&] { return ad->isLoaded(); }));
    ad->show();
    // On screen (the impression is counted from the first picture, which a loaded machine may
    // decode late), and played a little.
    ASSERT_TRUE(stepUntil([&] {
        VideoPlayer* player = view()->player();
        return player->framesShown() > 0 && player->time() > 0.2;
    }));
    view()->Close();
    ASSERT_TRUE(view()->confirmShown());
    // The position is remembered so that it serves twice: it must be unchanged while the question
    // is up, and must be passed once the video resumes.
    const double held = view()->player()->time();
    // The condition is never true, so the call simply steps the engine until its limit of 20 is
    // used up; its result is ignored on purpose.
    stepUntil([] { return false; }, 20);
    EXPECT_EQ(view()->player()->time(), held);  // the video waits for the answer
    view()->Resume();
    EXPECT_FALSE(view()->confirmShown());
    ASSERT_TRUE(stepUntil([&] { return view()->player()->time() > held; }));
    // Close by itself only raises the question again; the closed event is expected after
    // ConfirmClose.
    view()->Close();
    view()->ConfirmClose();
    EXPECT_EQ(events.earned, 0);
    EXPECT_EQ(events.closed, 1);
    // The question paused the video twice; no skip control exists on a rewarded video.
    for (const char* event : {"q-close", "q-closeLinear", "q-notViewable"})
        EXPECT_TRUE(waitForHits(event, 1)) << event;
    EXPECT_TRUE(waitForHits("q-pause", 2));
    // Two pauses but one resume: the second question was answered by leaving, so the video never
    // went on from it.
    EXPECT_EQ(server.hitCount("q-resume"), 1);
    EXPECT_EQ(server.hitCount("q-skip"), 0);
    EXPECT_EQ(server.hitCount("q-complete"), 0);
    EXPECT_EQ(server.hitCount("q-viewable"), 0);
}

// Before the skip offset Close has no effect; after it, Close ends the ad without a question and
// counts as a skip as well as a close.
TEST_F(AdsServiceTest, InterstitialOffersCloseAfterItsSkipOffsetAndOpensClicksOverHttpOnly) {
    // The third argument is the skip offset, half a second here, which must be shorter than the
    // video for the early close to be seen.
    server.serve("interstitial-i.xml", server.inlineVideo("i", "video.mp4", "00:00:00.500"));
    auto ad = ads->createInterstitial("i");
    Events events;
    events.attach(ad->events);
    ad->load({});
    ASSERT_TRUE(stepUntil([&] { return ad->isLoaded(); }));
    ad->show();
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->closeOffered());
    // Half a second remains, and the text shows it rounded up to a whole second; rounding down
    // would read 0 while closing is still refused.
    EXPECT_EQ(view()->countdown()->text, "Skip in 1 s");
    view()->Close();  // not offered yet: nothing happens
    EXPECT_EQ(events.closed, 0);
    ASSERT_TRUE(stepUntil([&] { return view()->closeOffered(); }));
    EXPECT_GE(view()->player()->time(), 0.5);
    // The click is reported and the address handed over while the ad stays open; the Close below
    // is still needed to end it.
    view()->LearnMore();
    EXPECT_EQ(opened, std::vector<std::string>{"https://shop.example/game"});
    EXPECT_EQ(events.clicked, 1);
    view()->Close();
    EXPECT_EQ(events.closed, 1);
    for (const char* event : {"i-close", "i-click", "i-skip"}) {
        EXPECT_TRUE(waitForHits(event, 1)) << event;
        EXPECT_EQ(server.hitCount(event), 1) << event;
    }
}

// The chain is rewarded-w.xml to second.xml to inline.xml. One start or impression must be
// reported to all three levels, while the media comes from the last one alone.
TEST_F(AdsServiceTest, WrappersAreFollowedWithTheirTrackingMergedAndMediaCachedOnce) {
    server.serve("rewarded-w.xml", server.wrapper("w1", "second.xml"));
    server.serve("second.xml", server.wrapper("w2", "inline.xml"));
    server.serve("inline.xml", server.inlineVideo("in"));
    // The second round requests the same unit again, with a new ad object, so that only the media
    // cache can carry anything over from the first.
    for (int round = 0; round < 2; ++round) {
        auto ad = ads->createRewarded("w");
        Events events;
        events.attach(ad->events);
        ad->load({});
        ASSERT_TRUE(stepUntil([&] { return ad->isLoaded() || !events.failures.empty(); }));
        // The streamed message is evaluated only when the assertion fails, and then the wait above
        // has ended because of a failure, so there is an entry at index 0.
        ASSERT_TRUE(ad->isLoaded()) << round << ": " << events.failures.at(0);
        ad->show();
        ASSERT_TRUE(stepUntil([&] { return view() && view()->player()->framesShown() > 0; }))
            << (view() ? int(view()->player()->state()) : -1) << " "
            << (view() ? view()->player()->error() : "");
        view()->Close();
        // The video has only begun, so Close raises the question and this call is what really ends
        // the round.
        view()->ConfirmClose();
    }
    for (const char* event :
         {"w1-start", "w2-start", "in-start", "w1-impression", "w2-impression", "in-impression"}) {
        EXPECT_TRUE(waitForHits(event, 2)) << event;
        // Each round adds one hit per level, so two rounds give two; three would mean that merging
        // the wrappers had listed an address twice.
        EXPECT_EQ(server.hitCount(event), 2) << event;
    }
    EXPECT_EQ(server.mediaHits("video.mp4"), 1);  // the second load plays from the cache
    // Looks at every entry of the cache folder, so a partly downloaded file under another
    // extension would fail the test.
    for (const auto& entry : fs::directory_iterator(dataDir / "ad_cache"))
        EXPECT_EQ(entry.path().extension(), ".mp4") << entry.path();  // no temporary left
}

// A wrapper brings no creative of its own: one without a Linear leads to a video, one with only
// tracking leads to a banner.
TEST_F(AdsServiceTest, AWrapperLeadsToACreativeItDoesNotCarry) {
    // Written by hand because this wrapper must have no Creatives element at all; it carries just
    // the next address and an impression.
    server.serve("rewarded-bare.xml",
                 "<VAST version=\"3.0\"><Ad><Wrapper><AdSystem>w</AdSystem><VASTAdTagURI>" +
                     server.url("/vast/inline.xml") + "</VASTAdTagURI><Impression>" +
                     server.url("/track/bare-impression") + "</Impression></Wrapper></Ad></VAST>");
    server.serve("inline.xml", server.inlineVideo("in"));
    server.serve("banner-wrapped.xml", server.wrapper("bw", "picture.xml"));
    server.serve("picture.xml", server.banner("pic", "https://shop.example/banner"));

    auto video = ads->createRewarded("bare");
    Events videoEvents;
    videoEvents.attach(video->events);
    video->load({});
    auto strip = ads->createBanner("wrapped", BannerSize::Standard, BannerPosition::Top);
    Events stripEvents;
    stripEvents.attach(strip->events);
    strip->load({});
    // Both loads run side by side, and the wait ends only when each has either loaded or failed. A
    // failure of one therefore cannot hide the result of the other.
    ASSERT_TRUE(stepUntil([&] {
        return (videoEvents.loaded || !videoEvents.failures.empty()) &&
               (stripEvents.loaded || !stripEvents.failures.empty());
    }));
    EXPECT_EQ(videoEvents.loaded, 1) << ::testing::PrintToString(videoEvents.failures);
    EXPECT_EQ(stripEvents.loaded, 1) << ::testing::PrintToString(stripEvents.failures);
    ASSERT_NE(banner(), nullptr);
    // The impression has to reach the wrapper's address as well as the one in the response that
    // held the picture.
    EXPECT_TRUE(waitForHits("bw-impression", 1));
    EXPECT_TRUE(waitForHits("pic-impression", 1));
}

// Media files are cached by their address: two ads of the same type keep a file each.
TEST_F(AdsServiceTest, EachMediaAddressIsCachedInAFileOfItsOwn) {
    server.serve("rewarded-one.xml", server.inlineVideo("one"));
    // The query makes this a different address for the same media on the server. A cache keyed by
    // path or by media type would take it for the first file and fetch nothing.
    server.serve("rewarded-two.xml", server.inlineVideo("two", "video.mp4?copy=2"));
    for (const char* unit : {"one", "two"}) {
        SCOPED_TRACE(unit);
        auto ad = ads->createRewarded(unit);
        Events events;
        events.attach(ad->events);
        ad->load({});
        ASSERT_TRUE(stepUntil([&] { return events.loaded || !events.failures.empty(); }));
        ASSERT_EQ(events.loaded, 1) << ::testing::PrintToString(events.failures);
    }
    // The server counts both requests under video.mp4, whatever the query, so two hits mean that
    // each address was downloaded once.
    EXPECT_EQ(server.mediaHits("video.mp4"), 2);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dataDir / "ad_cache"))
        files += entry.path().extension() == ".mp4";
    EXPECT_EQ(files, 2);
}

// Each row breaks one stage of loading: fetching the tag, reading the XML, following wrappers,
// finding an ad, or fetching, choosing and decoding its media. The ad must report the code exactly
// once and must not become loaded.
TEST_F(AdsServiceTest, FailuresReportTheirVastCodeToTheAdAndToTheErrorAddresses) {
    // This wrapper names itself as the next response. Every pass adds the same Error address
    // again, so the number of loop-error hits at the end shows how many responses were read.
    server.serve("rewarded-loop.xml", server.wrapper("loop", "rewarded-loop.xml"));
    // The document breaks off inside InLine, so it cannot be parsed and offers no Error address of
    // its own; the wrapper on the next line is there to hear code 100 for it.
    server.serve("rewarded-bad.xml", "<VAST version=\"3.0\"><Ad><InLine>");
    server.serve("rewarded-wrapped-bad.xml", server.wrapper("wb", "rewarded-bad.xml"));
    // A response without any Ad may still carry an Error element directly under VAST, and that is
    // the address that must hear 303.
    server.serve("rewarded-empty.xml", "<VAST version=\"3.0\"><Error>" +
                                           server.url("/track/empty-error?code=[ERRORCODE]") +
                                           "</Error></VAST>");
    server.serve("rewarded-missing.xml", server.inlineVideo("m404", "missing.mp4"));
    server.serve("rewarded-broken.xml", server.inlineVideo("broken", "broken.mp4"));
    // The delay outlasts the wait for the ad tag, so the load fails with 301, the same code as for
    // a unit that was never registered.
    server.serve("rewarded-slow.xml", server.inlineVideo("slow"), /*delayMs=*/3000);
    server.serve("rewarded-flash.xml",
                 "<VAST version=\"3.0\"><Ad><InLine><Error>" +
                     server.url("/track/flash-error?code=[ERRORCODE]") +
                     "</Error><Creatives><Creative><Linear><Duration>00:00:05</Duration>"
                     "<MediaFiles><MediaFile delivery=\"progressive\" type=\"video/x-flv\">"
                     "http://127.0.0.1/a.flv</MediaFile></MediaFiles></Linear></Creative>"
                     "</Creatives></InLine></Ad></VAST>");
    struct Case {
        const char* unit;
        int code;
        const char* errorHit;  // the Error address that must hear the code, if any
    };
    // The rows with nullptr are those where no Error address was ever read: the document was
    // broken, came too late or did not exist.
    const Case cases[] = {
        {"loop", 302, "loop-error?code=302"},
        {"bad", 100, nullptr},
        {"wrapped-bad", 100, "wb-error?code=100"},
        {"empty", 303, "empty-error?code=303"},
        {"missing", 401, "m404-error?code=401"},
        {"broken", 405, "broken-error?code=405"},
        {"slow", 301, nullptr},
        {"absent", 301, nullptr},
        {"flash", 403, "flash-error?code=403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        auto ad = ads->createRewarded(c.unit);
        Events events;
        events.attach(ad->events);
        ad->load({});
        ASSERT_TRUE(stepUntil([&] { return !events.failures.empty() || events.loaded; }));
        EXPECT_EQ(events.loaded, 0);
        EXPECT_FALSE(ad->isLoaded());
        ASSERT_EQ(events.failures.size(), 1u);
        EXPECT_NE(events.failures[0].find("VAST error " + std::to_string(c.code)),
                  std::string::npos)
            << events.failures[0];
        if (c.errorHit) {
            EXPECT_TRUE(waitForHits(c.errorHit, 1)) << c.errorHit;
        }
    }
    // The loop stopped at the wrapper limit: the first response and five more.
    EXPECT_EQ(server.hitCount("loop-error?code=302"), 6);
}

// A server's ad may name only web addresses: local files (devices, FIFOs, files of the content
// folder or elsewhere) are refused without being opened, with the same code whether they exist
// or not, so the Error pixel tells the server nothing about the device's files.
TEST_F(AdsServiceTest, AnAdFromAServerNeverMakesTheClientReadLocalFiles) {
    // A file address needs an absolute path, so the content folder is made absolute before the
    // addresses below are built from it.
    const fs::path content = fs::absolute(BLASTLINE_DEFAULT_CONTENT);
    const fs::path fifo = dataDir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it the ordinary way would block
    const std::string existing = "file://" + (content / "ads" / "house_video.mp4").string();
    const std::string existingTag = "file://" + (content / "ads" / "rewarded.xml").string();
    // Builds a normal wrapper and then swaps its next address. If the fixture ever wrote that
    // address differently, find would return npos and replace would throw, so the test could not
    // quietly run with a web address.
    auto wrapperTo = [&](const std::string& prefix, const std::string& address) {
        std::string xml = server.wrapper(prefix, "unused.xml");
        const std::string uri = server.url("/vast/unused.xml");
        xml.replace(xml.find(uri), uri.size(), address);
        return xml;
    };
    // Does the same for the media address, so that everything but the swapped addresses is a
    // response that would otherwise load.
    auto mediaAt = [&](const std::string& prefix, const std::string& address) {
        std::string xml = server.inlineVideo(prefix);
        const std::string uri = server.url("/media/video.mp4");
        xml.replace(xml.find(uri), uri.size(), address);
        // A tracking pixel that names a local file is not requested either.
        const std::string start = server.url("/track/" + prefix + "-start");
        xml.replace(xml.find(start), start.size(), "file://" + fifo.string());
        return xml;
    };
    struct Case {
        const char* unit;
        std::string response;
        int code;
    };
    // A refused wrapper address gives 301 and a refused media address 401. Each group pairs files
    // that exist with one that does not, and the equal codes within a group are the point of the
    // test.
    const Case cases[] = {
        {"stdin", wrapperTo("stdin", "file:///dev/stdin"), 301},
        {"fifo-tag", wrapperTo("fifo-tag", "file://" + fifo.string()), 301},
        {"content-tag", wrapperTo("content-tag", existingTag), 301},
        {"absent-tag", wrapperTo("absent-tag", "file:///no/such/tag.xml"), 301},
        {"content-media", mediaAt("content-media", existing), 401},
        {"absent-media", mediaAt("absent-media", "file:///no/such/video.mp4"), 401},
        {"fifo-media", mediaAt("fifo-media", "file://" + fifo.string()), 401},
        {"device-media", mediaAt("device-media", "file:///dev/zero"), 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        server.serve(std::string("rewarded-") + c.unit + ".xml", c.response);
        auto ad = ads->createRewarded(c.unit);
        Events events;
        events.attach(ad->events);
        ad->load({});
        ASSERT_TRUE(stepUntil([&] { return !events.failures.empty() || events.loaded; }));
        ASSERT_EQ(events.failures.size(), 1u);
        EXPECT_NE(events.failures[0].find("VAST error " + std::to_string(c.code)),
                  std::string::npos)
            << events.failures[0];
        // The unit name is also the tracking prefix of its response, so the expected hit follows
        // from the row: fifo-tag with 301 gives fifo-tag-error?code=301.
        const std::string errorHit = std::string(c.unit) + "-error?code=" + std::to_string(c.code);
        EXPECT_TRUE(waitForHits(errorHit, 1)) << errorHit;
    }
    EXPECT_EQ(server.mediaHits("video.mp4"), 0);

    // A banner's picture from a server follows the same rule.
    std::string banner = server.banner("pic", "https://shop.example/");
    const std::string picture = server.url("/media/banner.png");
    banner.replace(banner.find(picture), picture.size(),
                   "file://" + (content / "ads" / "house_banner.png").string());
    server.serve("banner-pic.xml", banner);
    // In this test the local names banner and view hide the fixture's methods, so neither method
    // can be called from here on.
    auto view = ads->createBanner("pic", BannerSize::Standard, BannerPosition::Top);
    Events events;
    events.attach(view->events);
    view->load({});
    ASSERT_TRUE(stepUntil([&] { return !events.failures.empty() || events.loaded; }));
    ASSERT_EQ(events.failures.size(), 1u);
    EXPECT_NE(events.failures[0].find("VAST error 401"), std::string::npos) << events.failures[0];
}

// The <Ad> element of a one-ad response, with `attributes` added to it.
std::string adElement(const std::string& vast, const std::string& attributes = "") {
    // The first match is the Ad element itself, since AdSystem, which begins with the same
    // letters, comes inside it. The 5 below is the length of the closing tag, so the cut includes
    // it.
    const size_t begin = vast.find("<Ad");
    const size_t end = vast.rfind("</Ad>") + 5;
    std::string ad = vast.substr(begin, end - begin);
    // Position 3 is just after the letters of the opening tag, so an Ad with an id becomes one
    // with the new attributes followed by that id. An empty string adds only a space, which XML
    // ignores.
    ad.insert(3, " " + attributes);
    return ad;
}

// Puts any number of Ad elements into one document. With an empty string the result is still valid
// XML that holds no ad, which the fallback cases use.
std::string response(const std::string& ads) {
    return "<VAST version=\"4.2\">" + ads + "</VAST>";
}

// What a VAST 4.2 player decides for each kind of response: the ad that plays, or the code its
// Error addresses hear.
TEST_F(AdsServiceTest, ResponsesAreReadAsVast42Defines) {
    const std::string errorOf = server.url("/track/");
    // Wraps a single creative in an otherwise complete ad with its own Error address, so the code
    // heard there can only come from that creative.
    auto inlineWith = [&](const std::string& prefix, const std::string& creative) {
        return "<Ad id=\"" + prefix + "\"><InLine><AdSystem>t</AdSystem><Error>" + errorOf +
               prefix + "-error?code=[ERRORCODE]</Error><Creatives><Creative>" + creative +
               "</Creative></Creatives></InLine></Ad>";
    };
    // The media is a type and file that play elsewhere in these tests; the apiFramework attribute
    // alone makes it unusable.
    const std::string vpaid =
        "<Linear><Duration>00:00:01</Duration><MediaFiles><MediaFile delivery=\"progressive\" "
        "type=\"video/mp4\" width=\"64\" height=\"48\" apiFramework=\"VPAID\">" +
        server.url("/media/video.mp4") + "</MediaFile></MediaFiles></Linear>";
    const std::string nonLinear =
        "<NonLinearAds><NonLinear><StaticResource creativeType=\"image/png\">" +
        server.url("/media/banner.png") + "</StaticResource></NonLinear></NonLinearAds>";
    const std::string companion =
        "<CompanionAds><Companion><StaticResource creativeType=\"image/png\">" +
        server.url("/media/banner.png") + "</StaticResource></Companion></CompanionAds>";
    // The duration is no valid time, so the ad is refused as wrongly formed before any media is
    // looked at.
    const std::string broken = "<Linear><Duration>soon</Duration></Linear>";
    auto wrapperWith = [&](const std::string& prefix, const std::string& next,
                           const std::string& attributes) {
        std::string ad = adElement(server.wrapper(prefix, next));
        // The 8 is the length of the opening letters of the Wrapper tag, which puts the attributes
        // right behind its name.
        ad.insert(ad.find("<Wrapper") + 8, " " + attributes);
        return ad;
    };
    server.serve("empty.xml", response(""));
    // This leads on to a good ad, so the 302 in the no-more-wrappers case can come only from the
    // attribute that forbids a further wrapper.
    server.serve("only-wrapper.xml", server.wrapper("deeper", "good.xml"));
    server.serve("good.xml", server.inlineVideo("good"));
    // One ad belongs to a pod because it has a sequence, the other stands alone. A wrapper that
    // does not allow multiple ads must pass over the first and take the second.
    server.serve("pod-and-solo.xml",
                 response(adElement(server.inlineVideo("pod1"), "sequence=\"1\"") +
                          adElement(server.inlineVideo("solo"))));
    struct Case {
        const char* unit;
        std::string xml;
        int code;                       // 0: the ad loads
        std::vector<std::string> hits;  // Error addresses (with code) and other pixels expected
    };
    // Code 0 rows can still expect an error hit. In one-broken the first ad reports 101 and the
    // next one loads; in fallback the wrapper reports 303 and its neighbour loads. Without the
    // fallback attribute the same situation ends the whole load with 303.
    const Case cases[] = {
        {"vpaid", response(inlineWith("vpaid", vpaid)), 403, {"vpaid-error?code=403"}},
        {"nonlinear", response(inlineWith("nl", nonLinear)), 201, {"nl-error?code=201"}},
        {"companion", response(inlineWith("co", companion)), 200, {"co-error?code=200"}},
        {"one-broken",
         response(inlineWith("broken", broken) + adElement(server.inlineVideo("fine"))),
         0,
         {"broken-error?code=101", "fine-loaded"}},
        {"no-more-wrappers",
         response(wrapperWith("stop", "only-wrapper.xml", "followAdditionalWrappers=\"false\"")),
         302,
         {"stop-error?code=302"}},
        {"fallback",
         response(wrapperWith("fb", "empty.xml", "fallbackOnNoAd=\"true\"") +
                  adElement(server.inlineVideo("alt"))),
         0,
         {"fb-error?code=303", "alt-loaded"}},
        {"no-fallback",
         response(adElement(server.wrapper("nofb", "empty.xml")) +
                  adElement(server.inlineVideo("unused"))),
         303,
         {"nofb-error?code=303"}},
        {"single-ad", server.wrapper("single", "pod-and-solo.xml"), 0, {"solo-loaded"}},
        {"slow-media",
         server.inlineVideo("slowm", "slow-video.mp4"),
         402,
         {"slowm-error?code=402"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        server.serve(std::string("rewarded-") + c.unit + ".xml", c.xml);
        auto ad = ads->createRewarded(c.unit);
        Events events;
        events.attach(ad->events);
        ad->load({});
        // The larger limit leaves room for the slow-media case, which ends only when the wait for
        // its media is given up.
        ASSERT_TRUE(stepUntil([&] { return !events.failures.empty() || events.loaded; }, 900));
        if (c.code == 0) {
            EXPECT_EQ(events.loaded, 1) << (events.failures.empty() ? "" : events.failures[0]);
        } else {
            ASSERT_EQ(events.failures.size(), 1u);
            EXPECT_NE(events.failures[0].find("VAST error " + std::to_string(c.code)),
                      std::string::npos)
                << events.failures[0];
        }
        for (const std::string& hit : c.hits)
            EXPECT_TRUE(waitForHits(hit, 1)) << hit;
    }
    // The neighbour of a wrapper without fallback is never taken, even though it would have
    // loaded.
    EXPECT_EQ(server.hitCount("unused-loaded"), 0);
    EXPECT_EQ(server.hitCount("pod1-loaded"), 0);  // allowMultipleAds="false": no pods

    // The ad tag and every wrapper's address get the request macros; other brackets stay.
    server.serve("rewarded-macros.xml",
                 server.wrapper(
                     "mw", "good.xml?ts=[TIMESTAMP]&amp;ifa=[IFA]&amp;os=[DEVICEUA]&amp;k=[KEEP]"));
    auto ad = ads->createRewarded("macros");
    bool loaded = false;
    ad->events.onLoaded = [&] { loaded = true; };
    ad->load({});
    ASSERT_TRUE(stepUntil([&] { return loaded; }));
    // The server lists all requests of this test, so the two of interest are picked by how their
    // paths begin; good.xml was also asked for earlier, and the ts query sets this request apart.
    std::string tag, wrapped;
    for (const std::string& target : server.vastRequests()) {
        if (target.rfind("/vast/rewarded-macros.xml", 0) == 0) tag = target;
        if (target.rfind("/vast/good.xml?ts=", 0) == 0) wrapped = target;
    }
    EXPECT_NE(tag.find("&lat=0&cb="), std::string::npos) << tag;
    EXPECT_EQ(tag.find('['), std::string::npos) << tag;
    EXPECT_NE(wrapped.find("ts=20"), std::string::npos) << wrapped;
    EXPECT_NE(wrapped.find("%3A"), std::string::npos) << wrapped;  // the time's colons escaped
    // The XML writes each ampersand as an entity, which reading turns back into a plain one. IFA
    // and DEVICEUA have become -2 and -1, while KEEP, which is not a known macro, still has its
    // brackets.
    EXPECT_NE(wrapped.find("&ifa=-2&os=-1&k=[KEEP]"), std::string::npos) << wrapped;
}

// An interstitial plays its response's pod in sequence order, each ad with its own tracking;
// closing it early leaves the rest unused. The player's own controls report what they did.
TEST_F(AdsServiceTest, AnInterstitialPlaysItsPodInOrderAndTracksThePlayersActions) {
    // The ads stand in the order second, first, standalone, so playing them as written would fail.
    // The one without a sequence is not part of the pod and must not be loaded.
    server.serve("interstitial-pod.xml",
                 response(adElement(server.inlineVideo("second", "long.mp4"), "sequence=\"2\"") +
                          adElement(server.inlineVideo("first"), "sequence=\"1\"") +
                          adElement(server.inlineVideo("standalone"))));
    auto ad = ads->createInterstitial("pod");
    Events events;
    events.attach(ad->events);
    ad->load({});
    ASSERT_TRUE(stepUntil([&] { return ad->isLoaded() || !events.failures.empty(); }, 900));
    ASSERT_TRUE(ad->isLoaded()) << events.failures.at(0);
    ad->show();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->adIndex(), 0u);
    EXPECT_FALSE(view()->closeOffered());  // no skip offset: not skippable
    // The first call mutes and the second restores the sound, which gives one mute and one unmute
    // hit, both for the first ad.
    view()->ToggleMute();
    view()->ToggleMute();
    // Nothing is pressed here: the pod moves on by itself when the first video ends.
    ASSERT_TRUE(stepUntil([&] { return view()->adIndex() == 1; }));
    ASSERT_TRUE(stepUntil([&] { return view()->complete(); }, 900));
    view()->Close();
    EXPECT_EQ(events.closed, 1);
    for (const char* hit :
         {"first-loaded", "second-loaded", "first-impression", "second-impression",
          "first-complete", "second-complete", "first-progress-0.4s", "first-progress-60pc",
          "second-progress-60pc", "first-mute", "first-unmute", "first-notViewable",
          "second-viewable", "second-closeLinear"})
        EXPECT_TRUE(waitForHits(hit, 1)) << hit;
    EXPECT_EQ(server.hitCount("first-viewable"), 0);  // one second of video is not two
    EXPECT_EQ(server.hitCount("second-notViewable"), 0);
    EXPECT_EQ(server.hitCount("standalone-loaded"), 0);
    EXPECT_EQ(server.hitCount("second-skip"), 0);
    // Copied after the waits above, so the completion of the first ad is already in the list.
    const std::vector<std::string> hits = server.hits();
    // Gives the position of the first hit that starts with the name, or the size of the list if
    // there is none. Requests arrive in turn, so a smaller position means an earlier event.
    const auto at = [&](const std::string& name) {
        return std::find_if(hits.begin(), hits.end(),
                            [&](const std::string& hit) { return hit.rfind(name, 0) == 0; }) -
               hits.begin();
    };
    EXPECT_LT(at("first-complete"), at("second-start"));

    // A skippable pod closed during its first ad: skip for it, notUsed for the rest.
    server.serve("interstitial-skip.xml",
                 response(adElement(server.inlineVideo("s1", "video.mp4", "00:00:00.200"),
                                    "sequence=\"1\"") +
                          adElement(server.inlineVideo("s2"), "sequence=\"2\"")));
    // No callbacks are attached to this ad or the next, since only the tracking hits matter for
    // them.
    auto skippable = ads->createInterstitial("skip");
    skippable->load({});
    ASSERT_TRUE(stepUntil([&] { return skippable->isLoaded(); }, 900));
    skippable->show();
    ASSERT_TRUE(stepUntil([&] { return view()->closeOffered(); }));
    view()->Close();
    for (const char* hit : {"s1-skip", "s1-closeLinear", "s2-notUsed"})
        EXPECT_TRUE(waitForHits(hit, 1)) << hit;

    // A loaded ad dropped unshown reports notUsed.
    server.serve("interstitial-drop.xml", server.inlineVideo("dropped"));
    auto dropped = ads->createInterstitial("drop");
    dropped->load({});
    ASSERT_TRUE(stepUntil([&] { return dropped->isLoaded(); }, 900));
    // Destroying the ad object is the only thing that happens between loading and the notUsed hit.
    dropped.reset();
    EXPECT_TRUE(waitForHits("dropped-notUsed", 1));
}

// Goes through each size in turn, checking layout, hiding, clicking and removal, with one banner
// alive at a time so that the lookup finds the right one.
TEST_F(AdsServiceTest, BannerShowsItsPictureSizedAndPlacedAndCountsClicks) {
    server.serve("banner-b.xml", server.banner("b", "https://shop.example/banner"));
    struct Case {
        BannerSize size;
        BannerPosition position;
        Vec2 points;
        Vec2 anchor;
    };
    // The anchor's second value is 1 for the top edge and 0 for the bottom, with 0.5 keeping the
    // strip centred. The sizes are in points and belong to the strip, not to the picture.
    const Case cases[] = {
        {BannerSize::Standard, BannerPosition::Top, {320.0f, 50.0f}, {0.5f, 1.0f}},
        {BannerSize::Smart, BannerPosition::Bottom, {360.0f, 50.0f}, {0.5f, 0.0f}},
        {BannerSize::AnchoredAdaptive, BannerPosition::Bottom, {360.0f, 56.0f}, {0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        auto view = ads->createBanner("b", c.size, c.position);
        Events events;
        events.attach(view->events);
        view->load({});
        ASSERT_TRUE(stepUntil([&] { return events.loaded || !events.failures.empty(); }));
        ASSERT_EQ(events.loaded, 1) << (events.failures.empty() ? "" : events.failures[0]);
        ASSERT_NE(banner(), nullptr);
        EXPECT_TRUE(banner()->visible());
        UiRect* rect = banner()->strip()->getComponent<UiRect>();
        EXPECT_EQ(rect->sizeDelta, c.points);
        EXPECT_EQ(rect->anchorMin, c.anchor);
        // The picture keeps its own width of 640 in all three cases, although the strip is 320 or
        // 360 points wide.
        EXPECT_EQ(banner()->strip()->getComponent<UiImage>()->picture->width, 640);
        for (int frame = 0; frame < 5; ++frame)
            e.step(1.0f / 60.0f);
        view->hide();
        EXPECT_FALSE(banner()->visible());
        view->show();
        EXPECT_TRUE(banner()->visible());
        banner()->Click();
        EXPECT_EQ(events.clicked, 1);
        EXPECT_EQ(events.opened, 1);
        view->destroy();
        // Removal is complete only after a step, so the lookup is made after it; a banner left
        // over would also be found in the next round.
        e.step(1.0f / 60.0f);
        EXPECT_EQ(banner(), nullptr);
    }
    // Three copies of the address, one for the click in each round.
    EXPECT_EQ(opened, std::vector<std::string>(3, "https://shop.example/banner"));
    EXPECT_TRUE(waitForHits("b-click", 3));
    EXPECT_TRUE(waitForHits("b-impression", 3));
    stepUntil([] { return false; }, 30);  // time for any further hit to arrive
    EXPECT_EQ(server.hitCount("b-impression"), 3) << "one impression per banner shown";

    // Click-through addresses that are not http or https are never opened.
    server.serve("banner-evil.xml", server.banner("evil", "file:///etc/passwd"));
    auto evil = ads->createBanner("evil", BannerSize::Standard, BannerPosition::Top);
    bool loaded = false;
    evil->events.onLoaded = [&] { loaded = true; };
    evil->load({});
    ASSERT_TRUE(stepUntil([&] { return loaded; }));
    banner()->Click();
    // The count is still the three clicks of the loop, so this click added nothing.
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_TRUE(log->contains(
        "ads: refused to open \"file:///etc/passwd\": only http and https addresses are opened"));
}

// Viewability counts only what the player can tell: with the app minimised or in the
// background its ads are out of view and the continuous count starts again; without the
// window's focus another window may cover them, so an ad that is not viewable afterwards is
// undetermined rather than not viewable.
TEST_F(AdsServiceTest, ViewabilityCountsOnlyTheTimeTheAppIsInFront) {
    // The engine takes ownership, and the plain pointer kept here lets the test change background
    // and focus as the platform would.
    Input* input = e.addSystem(std::make_unique<Input>());
    struct Case {
        const char* prefix;
        bool background, focus;  // for the first stretch; then in front
        const char* verdict;
    };
    // Checks all three verdicts after a short wait: the expected one must have been heard exactly
    // once and the other two not at all.
    const auto only = [&](const std::string& prefix, const std::string& verdict) {
        stepUntil([] { return false; }, 10);  // time for any other verdict to arrive
        for (const char* other : {"viewable", "notViewable", "viewUndetermined"})
            EXPECT_EQ(server.hitCount(prefix + "-" + other), other == verdict ? 1 : 0)
                << prefix << " " << other;
    };
    // The 2.5-second video: its first second as the case says, the rest (1.5 s) in front.
    const Case videos[] = {
        {"minimised", true, true, "notViewable"},
        {"unfocused", false, false, "viewUndetermined"},
    };
    for (const Case& c : videos) {
        server.serve(std::string("rewarded-") + c.prefix + ".xml",
                     server.inlineVideo(c.prefix, "long.mp4"));
        auto ad = ads->createRewarded(c.prefix);
        ad->load({});
        ASSERT_TRUE(stepUntil([&] { return ad->isLoaded(); }));
        // The state is set before the ad is shown, so that its very first picture already falls in
        // the stretch being tested.
        input->applyBackground(c.background);
        input->applyFocus(c.focus);
        ad->show();
        ASSERT_TRUE(stepUntil([&] {
            VideoPlayer* player = view()->player();
            return player->framesShown() > 0 && player->time() >= 1.0;
        }));
        // Going back in front here starts a new continuous count, which the end of the video cuts
        // off at about 1.5 s.
        input->applyBackground(false);
        input->applyFocus(true);
        ASSERT_TRUE(stepUntil([&] { return view()->complete(); }));
        view()->Close();
        EXPECT_TRUE(waitForHits(std::string(c.prefix) + "-" + c.verdict, 1)) << c.prefix;
        only(c.prefix, c.verdict);
    }
    // Banners: two seconds as the case says, then half a second in front, then taken away; one
    // in front all along is viewable after its first second.
    const Case banners[] = {
        {"front", false, true, "viewable"},
        {"hidden", true, true, "notViewable"},
        {"covered", false, false, "viewUndetermined"},
    };
    for (const Case& c : banners) {
        server.serve(std::string("banner-") + c.prefix + ".xml",
                     server.banner(c.prefix, "https://shop.example/banner"));
        auto view = ads->createBanner(c.prefix, BannerSize::Standard, BannerPosition::Top);
        bool loaded = false;
        view->events.onLoaded = [&] { loaded = true; };
        // A banner appears as soon as it has loaded, without a call to show, so the state has to
        // be set before load.
        input->applyBackground(c.background);
        input->applyFocus(c.focus);
        view->load({});
        ASSERT_TRUE(stepUntil([&] { return loaded; }));
        // At 60 steps a second, 120 steps make the two seconds of the first stretch, and the 30
        // below the half second in front.
        stepUntil([] { return false; }, 120);
        input->applyBackground(false);
        input->applyFocus(true);
        stepUntil([] { return false; }, 30);
        // Taking the banner away is what settles the verdict for those that never became viewable.
        view->destroy();
        e.step(1.0f / 60.0f);
        EXPECT_TRUE(waitForHits(std::string(c.prefix) + "-" + c.verdict, 1)) << c.prefix;
        only(c.prefix, c.verdict);
    }
}

// A device is listed by the MD5 digest of its installation id, not by the id itself, and the
// answer goes into the ad tag as test=0 or test=1.
TEST_F(AdsServiceTest, ListedDevicesAskTheAdTagForTestAds) {
    installationId = "fid-test-device";
    const std::string digest = md5Hex(installationId);
    // An MD5 digest has 128 bits, which makes 32 hexadecimal digits, the same form as the entries
    // of the list.
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    ads->setTestDeviceIds({"0123456789abcdef0123456789abcdef"});
    EXPECT_FALSE(ads->isTestDevice());
    // The slash in the unit is escaped as %2F; left as it is, it would split the file name in the
    // address into two path parts.
    EXPECT_NE(ads->adTagUrl("ca-app-pub-1/2", "banner").find("banner-ca-app-pub-1%2F2.xml?test=0"),
              std::string::npos);
    // One matching entry is enough, wherever it stands in the list.
    ads->setTestDeviceIds({"0123456789abcdef0123456789abcdef", digest});
    EXPECT_TRUE(ads->isTestDevice());
    EXPECT_NE(ads->adTagUrl("u", "rewarded").find("rewarded-u.xml?test=1"), std::string::npos);
    EXPECT_TRUE(log->contains("ads: this device's test id is " + digest + " (listed: test ads)"));
    // The digest is still listed, so the change of answer comes from the id alone, which is looked
    // at on each call.
    installationId.clear();  // not known yet: no test ads
    EXPECT_FALSE(ads->isTestDevice());
}

}  // namespace
}  // namespace engine
