// The cross-promotion banner against a real HTTP server on 127.0.0.1 serving a real video: the
// weighted choice, the file-name and address rules, the download into the data directory and its
// failures, playback from the cache, and the tap that opens the store page.

#include "engine/app/app_identity.h"
#include "engine/app/platform.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/media/video_decoder.h"
#include "engine/media/video_player.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_system.h"
#include "local_http_server.h"
#include "media_fixture.h"
#include "services/tavrin_cross_promotion.h"
#include "services/tavrin_video_player.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Item = TavrinCrossPromotion::TavrinCrossPromotionItem;

// A list entry as the configuration carries it: every member a JSON string.
std::string entry(const std::string& identifier, const std::string& weight,
                  const std::string& videoUrl, const std::string& clickUrl = "") {
    // The weight is passed as text because a list with a numeric weight yields no choice at all,
    // as one of the cases below checks.
    nlohmann::json json = {{"gameName", identifier + " AND"},
                           {"videoName", identifier},
                           {"identifier", identifier},
                           {"weight", weight},
                           {"videoUrl", videoUrl}};
    // An empty address leaves the member out altogether, which is how a test gets an entry with no
    // click address.
    if (!clickUrl.empty()) json["clickUrl"] = clickUrl;
    return json.dump();
}
std::string list(const std::vector<std::string>& entries) {
    std::string items;
    // The comma goes before each entry but the first, so an empty vector still gives a valid,
    // empty list.
    for (const std::string& e : entries)
        items += (items.empty() ? "" : ",") + e;
    return "{\"Items\":[" + items + "]}";
}

// How often each identifier is chosen over `draws` choices.
std::map<std::string, int> tally(const std::string& text, int draws, engine::Random& random) {
    std::map<std::string, int> counts;
    for (int i = 0; i < draws; ++i) {
        // The text is parsed anew for each draw. A draw without a winner counts as "none" and a
        // winner without an identifier as "?", so the counts add up to `draws`.
        const std::optional<Item> chosen = Item::CreateFromJSON(text, random);
        ++counts[chosen ? chosen->identifier.value_or("?") : "none"];
    }
    return counts;
}

// Holds what outlives a run of the app (server, data directory, log) and what startRun builds anew
// (engine, UI, banner). A test calls setList, then startRun, then steps frames until settle sees
// an outcome. Calling startRun again stands for restarting the app: files downloaded earlier are
// still there, and the request count goes on.
class CrossPromotionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Made once for the whole suite and only read by the tests and by the server's handlers.
        videoDir = new TempDir;
        ASSERT_TRUE(media_test::makeRedBlueVideo(videoDir->path() / "promo.mp4", 1.0, false));
        video = new std::string(readFile(videoDir->path() / "promo.mp4"));
    }
    static void TearDownTestSuite() {
        delete video;
        delete videoDir;
    }

    CrossPromotionTest() {
        // The log's sinks belong to the process, not to an engine, so one sink collects the lines
        // of all runs of a test until it is cleared.
        engine::Log::addSink(log);
        server.server.Get(
            "/videos/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
                // Counted before the name is looked at, so requests that end in 404 count too. The
                // handler runs on a server thread, hence the atomic counter.
                ++requests;
                // The server matches the decoded path: an address ending in Promo%25.mp4 arrives
                // here as Promo%.mp4.
                if (request.matches[1] == "promo.mp4" || request.matches[1] == "Promo%.mp4")
                    response.set_content(*video, "video/mp4");
                else
                    response.status = 404;
            });
    }
    ~CrossPromotionTest() override {
        // The engine goes first, while the sink is still registered and the server and data
        // directory still exist.
        engine.reset();
        engine::Log::removeSink(log);
    }

    // Takes effect at the next startRun; a banner already running keeps its entry.
    void setList(const std::string& text) { listText = text; }

    // A fresh run of the app over the same data directory: an engine with the UI, and the banner
    // as the start menu holds it (frame, video surface, player), not yet started.
    void startRun() {
        // The old engine is destroyed before the new one is built, so two engines never use the
        // same data directory at once. It also makes the raw pointers below stale until they are
        // set again.
        engine.reset();
        engine::EngineOptions options;
        options.dataDir = data.path();
        engine = std::make_unique<engine::Engine>(options);
        engine::installPlatform(*engine);
        input = engine->addSystem(std::make_unique<engine::Input>());
        ui = engine->addSystem(std::make_unique<engine::UiSystem>());
        engine::World& world = engine->world();
        engine::GameObject* canvas = world.createObject("Canvas");
        canvas->addComponent<engine::UiCanvas>();
        banner = world.createObject("CrossPromotion", &canvas->transform());
        banner->addComponent<engine::UiRect>()->sizeDelta = {300, 360};
        banner->addComponent<engine::UiImage>();
        engine::GameObject* surface = world.createObject("Video", &banner->transform());
        surface->addComponent<engine::UiRect>()->sizeDelta = {264, 264};
        image = surface->addComponent<engine::UiImage>();
        // The surface is a child lying over the banner. Taking no pointer hits, it leaves the tap
        // to the banner's button.
        image->raycastTarget = false;
        player = surface->addComponent<engine::VideoPlayer>();
        // Looping keeps isPlaying from dropping at the end of the clip while a test is still
        // checking it.
        player->loop = true;
        player->muted = true;
        auto* videoPlayer = surface->addComponent<TavrinVideoPlayer>();
        videoPlayer->rawImage = image;
        videoPlayer->vp = player;
        promo = banner->addComponent<TavrinCrossPromotion>();
        // The fixture keeps the same picture, so a test can tell by pointer whether the preview is
        // still on the surface.
        promo->preview_image = preview;
        promo->tavrinVideoPlayer = videoPlayer;
        // The button names its handler by text, so "OnClicked" has to match the name the component
        // offers.
        banner->addComponent<engine::UiButton>()->onClick = {{promo, "OnClicked"}};
        // The start step on the list under test, in place of the configured one.
        promo->setEnabled(false);
        promo->StartWith(listText);
    }

    void frame(std::optional<bool> pressed = std::nullopt, engine::Vec2 position = {}) {
        // Cleared before the new pointer state goes in, so a press or release counts as new for
        // one frame only.
        input->clearEdges();
        // Without a value the pointer stays as the last call left it, which is not the same as
        // passing false, a release.
        if (pressed) input->applyPointer(*pressed, position);
        engine->step(1.0f / 60.0f);
    }
    // Frames until `done` or about five seconds; the server and the decoder work meanwhile.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more, because the last frame of the loop may have brought the result.
        return done();
    }
    bool bannerShown() const { return banner->activeSelf(); }
    // Both parts are needed: the player can be running while the surface still shows the preview
    // picture.
    bool playing() const { return image->picture == player->texture() && player->isPlaying(); }
    // The run's end: the banner either plays its video or has hidden itself.
    void settle() {
        // A fatal failure here leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well. Either outcome is accepted, and the
        // caller checks which one came.
        ASSERT_TRUE(runUntil([&] { return !bannerShown() || playing(); }));
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& e : log->entries())
            if (e.level == engine::LogLevel::Error) out.push_back(e.text);
        return out;
    }
    std::vector<std::string> cachedFiles() const {
        std::vector<std::string> names;
        // Anything but progress.db is listed, so a partial download left under another name would
        // show up as well.
        for (const auto& file : fs::directory_iterator(data.path()))
            if (file.path().filename() != "progress.db") names.push_back(file.path().filename());
        return names;
    }

    static inline TempDir* videoDir = nullptr;
    static inline std::string* video = nullptr;

    LocalHttpServer server;
    std::string listText;
    std::atomic<int> requests{0};
    TempDir data;
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    std::shared_ptr<engine::Image> preview = std::make_shared<engine::Image>();
    // Declared after the server, data directory, log and preview. Members are destroyed in reverse
    // order, so those outlive the engine in any case.
    std::unique_ptr<engine::Engine> engine;
    // This pointer and those below belong to the engine's systems and world. They are valid from
    // one startRun until the next.
    engine::Input* input = nullptr;
    engine::UiSystem* ui = nullptr;
    engine::GameObject* banner = nullptr;
    engine::UiImage* image = nullptr;
    engine::VideoPlayer* player = nullptr;
    TavrinCrossPromotion* promo = nullptr;
};

TEST_F(CrossPromotionTest, TheChoiceLeavesOutTheAppItselfAndEntriesWithoutAWeight) {
    startRun();  // the engine's random source draws
    // Entries with the app's own identifier must drop out whatever their weight; the first case
    // gives such an entry 1000 against 1.
    const std::string self(engine::kApplicationIdentifier);
    const struct {
        const char* name;
        std::string text;
        // Compared as a whole map, so a single draw of an identifier not listed here fails the
        // case. With 400 draws, an entry that wrongly took part with a fair weight would hardly
        // stay unseen.
        std::map<std::string, int> chosen;  // identifier -> draws out of 400
    } cases[] = {
        {"own identifier, largest weight",
         list({entry(self, "1000", "http://h/a.mp4"), entry("other", "1", "http://h/b.mp4")}),
         {{"other", 400}}},
        {"weights ten and empty take no part",
         list({entry("ten", "ten", "http://h/a.mp4"), entry("empty", "", "http://h/b.mp4"),
               entry("five", " +5 ", "http://h/c.mp4")}),
         {{"five", 400}}},
        {"weight 0 never wins, even first",
         list({entry("zero", "0", "http://h/a.mp4"), entry("one", "1", "http://h/b.mp4")}),
         {{"one", 400}}},
        {"negative and overflowing weights take no part",
         list({entry("minus", "-5", "http://h/a.mp4"), entry("huge", "99999999999", "http://h/b"),
               entry("two", "2", "http://h/c.mp4")}),
         {{"two", 400}}},
        {"every entry excluded", list({entry(self, "10", "http://h/a.mp4")}), {{"none", 400}}},
        {"weights summing to 0",
         list({entry("a", "0", "x"), entry("b", "0", "y")}),
         {{"none", 400}}},
        {"no entries", "{\"Items\":[]}", {{"none", 400}}},
        {"no list", "{}", {{"none", 400}}},
        {"not JSON", "{\"Items\":[", {{"none", 400}}},
        {"a member that is no text",
         "{\"Items\":[{\"identifier\":\"a\",\"weight\":10}]}",
         {{"none", 400}}},
    };
    // The weight " +5 " counts as 5, so surrounding spaces and a plus sign are accepted. A weight
    // of 0 takes part but cannot win, and if the total is 0 there is no winner. Broken JSON and
    // members of the wrong type also end without a winner, not with an exception.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tally(c.text, 400, engine->random()), c.chosen);
    }
}

// Each entry's chance is its weight over the total: two tens split half and half, 1 and 3 a
// quarter and three quarters. 8000 draws put the shares within 2 % of them (over 5 standard
// deviations), where the greater-or-equal rule would give the first ten 55 %.
TEST_F(CrossPromotionTest, TheChoiceFollowsTheWeights) {
    startRun();
    const int draws = 8000;
    std::map<std::string, int> evens = tally(
        list({entry("first", "10", "http://h/a.mp4"), entry("second", "10", "http://h/b.mp4")}),
        draws, engine->random());
    EXPECT_NEAR(evens["first"] / double(draws), 0.5, 0.02);
    // The two counts make up all draws, so no draw came back empty.
    EXPECT_EQ(evens["first"] + evens["second"], draws);
    std::map<std::string, int> uneven =
        tally(list({entry("one", "1", "http://h/a.mp4"), entry("three", "3", "http://h/b.mp4")}),
              draws, engine->random());
    // 1 / (1 + 3) = 0.25, so about 2000 of the 8000 draws are expected.
    EXPECT_NEAR(uneven["one"] / double(draws), 0.25, 0.02);
    EXPECT_EQ(uneven["one"] + uneven["three"], draws);

    // The log shows the entries that took part and the running sum against the draw.
    log->clear();
    // The chosen item is ignored; the call is made for the lines it logs.
    Item::CreateFromJSON(list({entry("x", "10", "http://h/x.mp4")}), engine->random());
    EXPECT_TRUE(log->contains("Application identifier =|" +
                              std::string(engine::kApplicationIdentifier) +
                              "| item.identifier=|x|"));
    EXPECT_TRUE(log->contains("item.videoUrl = http://h/x.mp4"));
    bool sums = false;
    // Only the start of the line is compared, since the drawn number follows "rand=". The address
    // and "totalWeight" stand together without a separator, and the total is 10, the weight of the
    // only entry.
    for (const std::string& line : log->lines())
        sums |= line.rfind("item.videoUrl = http://h/x.mp4totalWeight=10,rand=", 0) == 0;
    EXPECT_TRUE(sums);
}

TEST_F(CrossPromotionTest, FileNamesAreTheLastSegment) {
    // The name is what follows the last slash: nothing if the address ends in one, the whole text
    // if it has none.
    EXPECT_EQ(TavrinCrossPromotion::GetFilename("http://h/v/CrossPromotion_FusePop.mp4"),
              "CrossPromotion_FusePop.mp4");
    EXPECT_EQ(TavrinCrossPromotion::GetFilename("http://h/v/"), "");
    EXPECT_EQ(TavrinCrossPromotion::GetFilename("promo.mp4"), "promo.mp4");
}

// Addresses the banner cannot cache hide it before any request is made.
TEST_F(CrossPromotionTest, AddressesWithoutAnMp4FileNameHideTheBanner) {
    // The ending is compared with case, so PROMO.MP4 is refused. An empty second member means that
    // only the hiding is checked, not the wording in the log.
    const std::pair<std::string, std::string> cases[] = {
        {server.url("/videos/"), "not the address of an mp4 file"},
        {server.url("/videos/PROMO.MP4"), "not the address of an mp4 file"},
        {"ftp://h/a.mp4", "not an http(s) address"},
        {"file:///etc/promo.mp4", "not an http(s) address"},
        {server.url("/videos/bad\x01name.mp4"), ""},
    };
    for (const auto& [url, refusal] : cases) {
        SCOPED_TRACE(url);
        log->clear();
        setList(list({entry("other", "10", url)}));
        startRun();
        // A single frame without waiting is enough, because the refusal does not depend on an
        // answer from the server.
        frame();
        EXPECT_FALSE(bannerShown());
        if (!refusal.empty()) {
            EXPECT_TRUE(log->contains("TavrinCrossPromotion: \"" + url + "\" refused: " + refusal));
        }
    }
    // An entry without a video address.
    setList("{\"Items\":[{\"identifier\":\"other\",\"weight\":\"5\"}]}");
    startRun();
    frame();
    EXPECT_FALSE(bannerShown());
    // The list appears in the log as it was given.
    EXPECT_TRUE(log->contains("{\"Items\":[{\"identifier\":\"other\",\"weight\":\"5\"}]}"));
    // Checked after all the addresses, four of which point at this very server, so a request sent
    // in spite of a refusal would be counted.
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(cachedFiles().empty());
}

TEST_F(CrossPromotionTest, TheVideoIsDownloadedOnceAndPlayedFromTheCache) {
    const std::string url = server.url("/videos/promo.mp4");
    setList(list({entry("other", "10", url, "https://store.example/app?id=other")}));
    const fs::path dest = data.path() / "promo.mp4";

    startRun();
    frame();
    EXPECT_TRUE(log->contains("tavrinCrossPromotion = " + url));
    EXPECT_TRUE(log->contains("dest = " + dest.string()));
    // Until the video shows its first frame, the preview picture stands in for it.
    ASSERT_TRUE(runUntil([&] { return log->contains("OnVideoReady"); }));
    // Playback may already have begun by the time the log line is seen, so both states are
    // accepted: the preview still in place, or a frame already shown.
    EXPECT_TRUE(image->picture == preview || player->framesShown() > 0);
    ASSERT_NO_FATAL_FAILURE(settle());
    // settle also returns when the banner has hidden itself, so playing is checked on its own; the
    // errors are printed to tell why it is not.
    EXPECT_TRUE(playing()) << ::testing::PrintToString(errors());
    // The cached file must equal the served one byte for byte.
    EXPECT_EQ(readFile(dest), *video);
    EXPECT_TRUE(log->contains(url + ":\nReceived: " + std::to_string(video->size()) + " bytes"));
    EXPECT_TRUE(log->contains("OnVideoReady"));
    EXPECT_EQ(player->source, "file://" + dest.string());
    EXPECT_TRUE(player->loop);
    EXPECT_TRUE(player->muted);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(log->contains("file already exists"));

    // The next run finds the file and plays it without asking the server.
    log->clear();
    // The log was cleared but the data directory was not, so the "file already exists" line below
    // can only come from this run.
    startRun();
    frame();
    EXPECT_TRUE(log->contains("file already exists"));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(playing());
    // Still the one request of the first run; a second download would make it 2.
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

// A "%" in the file name is kept literally, in the cache and in the player's source.
TEST_F(CrossPromotionTest, FileNamesWithPercentSignsPlayFromTheirOwnFile) {
    // The server decodes %25 and finds Promo%.mp4, but the cached file keeps the name from the
    // address. A player that decoded its source would look for Promo%.mp4, which is not on disk.
    setList(list({entry("other", "10", server.url("/videos/Promo%25.mp4"))}));
    startRun();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(playing()) << ::testing::PrintToString(errors());
    EXPECT_EQ(cachedFiles(), std::vector<std::string>{"Promo%25.mp4"});
}

TEST_F(CrossPromotionTest, FailedDownloadsHideTheBannerAndCacheNothing) {
    // Half the video, then the connection goes.
    server.server.Get("/cut/promo.mp4", [](const httplib::Request&, httplib::Response& response) {
        // The reply announces the full size. The first call, at offset 0, sends half; the next
        // finds the offset at half and returns false, so the client is left with fewer bytes than
        // announced.
        const size_t half = video->size() / 2;
        response.set_content_provider(video->size(), "video/mp4",
                                      [half](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset >= half) return false;  // abort the transfer
                                          return sink.write(video->data(), half);
                                      });
    });
    // Beyond the size cap.
    server.server.Get("/big/promo.mp4", [](const httplib::Request&, httplib::Response& response) {
        // One byte more than the cap is the smallest reply that has to be refused.
        response.set_content_provider(
            TavrinCrossPromotion::kMaxVideoBytes + 1, "video/mp4",
            [](size_t offset, size_t length, httplib::DataSink& sink) {
                // Static, so the 64 KiB block is built once and used again for each piece of the
                // reply.
                static const std::string block(1 << 16, 'v');
                // What is still to be sent. The smallest of this, the length asked for and the
                // block's size is written, so the last piece ends exactly at the announced size.
                const size_t left = TavrinCrossPromotion::kMaxVideoBytes + 1 - offset;
                return sink.write(block.data(), std::min({length, left, block.size()}));
            });
    });
    // A reply that is no video: downloaded, then found unplayable.
    server.server.Get("/text/promo.mp4", [](const httplib::Request&, httplib::Response& response) {
        // The transfer itself succeeds here, so the file has to be removed after the player fails
        // on it, not by the download.
        response.set_content("<html>moved</html>", "text/html");
    });
    // Nothing listens on this port, so the connection fails before any HTTP reply.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(closedLocalPort()) + "/v/promo.mp4";
    const struct {
        const char* name;
        std::string url;
        // Only the start is compared, because the rest of the message depends on what the HTTP
        // client or decoder reports.
        std::string errorStart;  // of the error line
    } cases[] = {
        {"HTTP error", server.url("/videos/missing.mp4"),
         server.url("/videos/missing.mp4") + ": HTTP Error: "},
        {"connection refused", refused, refused + ": Error: "},
        {"cut off half way", server.url("/cut/promo.mp4"),
         server.url("/cut/promo.mp4") + ": Error: "},
        {"beyond the size cap", server.url("/big/promo.mp4"),
         server.url("/big/promo.mp4") + ": Error: "},
        {"not a video", server.url("/text/promo.mp4"), "TavrinCrossPromotion: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setList(list({entry("other", "10", c.url)}));
        // The log is cleared for each run, so the second run must fail by itself with the same
        // kind of error. A broken file left by the first would make it log "file already exists".
        for (int run = 0; run < 2; ++run) {  // nothing is left that the next run would play
            log->clear();
            startRun();
            ASSERT_NO_FATAL_FAILURE(settle());
            EXPECT_FALSE(bannerShown());
            EXPECT_FALSE(log->contains("file already exists"));
            EXPECT_TRUE(cachedFiles().empty()) << ::testing::PrintToString(cachedFiles());
            const std::vector<std::string> lines = errors();
            // Asserted, because back() on an empty vector would be undefined.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind(c.errorStart, 0), 0u) << lines.back();
        }
    }
}

// The tap opens the entry's store page with the system's opener, and only a web address.
TEST_F(CrossPromotionTest, TappingTheBannerOpensTheStorePage) {
    TempDir bin;
    const fs::path opened = bin.path() / "opened.txt";
    std::ofstream(bin.path() / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << opened << "\n";
    // Without execute permission the script would be passed over in the search along PATH.
    fs::permissions(bin.path() / "xdg-open", fs::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // Put in front, so this script is found before an installed xdg-open; the old entries stay for
    // whatever else is looked up.
    setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);

    const std::string url = server.url("/videos/promo.mp4");
    const struct {
        const char* name;
        std::string clickUrl;
        // The newline at the end comes from the script's printf. In the shell text case the
        // backquotes and $(id) must arrive unchanged, which they would not if a shell had read the
        // address.
        std::string opens;  // empty: nothing
    } cases[] = {
        {"white space", "https://store.example/details?id=a&referrer=b c", ""},
        {"store page", "https://store.example/details?id=a&referrer=blastline",
         "https://store.example/details?id=a&referrer=blastline\n"},
        {"not a web address", "file:///etc/passwd", ""},
        {"shell text", "https://x.example/`id`;$(id)", "https://x.example/`id`;$(id)\n"},
        {"no click address", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.clickUrl);
        // An address written in an earlier case must not count for this one.
        fs::remove(opened);
        // The video address is the same in each case, so after the first one the banner plays from
        // the cache.
        setList(list({entry("other", "10", url, c.clickUrl)}));
        log->clear();
        startRun();
        ASSERT_NO_FATAL_FAILURE(settle());
        // A hidden banner could not be tapped, and a case that expects nothing to open would then
        // pass for the wrong reason.
        ASSERT_TRUE(bannerShown());
        frame();
        const engine::Rect2 rect = *ui->screenRect(*banner);
        // Press and release take one frame each, at the same point, and together make the tap.
        frame(true, rect.center());
        frame(false, rect.center());
        if (c.clickUrl.empty()) {
            EXPECT_TRUE(log->contains("TavrinCrossPromotion.clickUrl == null"));
        }
        // The opener runs on its own; give it a moment to write.
        for (int i = 0; i < 200 && !c.opens.empty() && readFile(opened) != c.opens; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(readFile(opened), c.opens);
    }
    // The environment belongs to the process, so tests that run later would otherwise still find
    // the script's directory in PATH.
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
