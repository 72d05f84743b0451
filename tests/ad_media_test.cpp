/*
 * Checks how ad media is refused, cached and cleaned up. The picture test loads banners through
 * the ads service from the local ad server, then compares the failure text, the ad cache folder
 * and the number of times the server handed out the picture. The remaining tests call the pruning,
 * clean-up and video functions directly, on temporary folders filled with small files or on the
 * test video.
 */
#include "ads_test_fixture.h"
#include "engine/media/video_decoder.h"
#include "engine/net/http_client.h"
#include "engine/services/ad_views.h"
#include "engine/services/vast_loader.h"
#include "picture_fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ads_test::AdServer;
using ads_test::AdsServiceFixture;

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the whole file is written when
    // the function returns; binary mode keeps newline bytes unchanged.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator has no fixed order; sorting lets the tests compare with literal lists.
    std::sort(names.begin(), names.end());
    return names;
}

class AdMediaTest : public AdsServiceFixture {
  protected:
    // Loads the banner of `unit`; its failure, or empty once it loaded.
    std::string loadBanner(const std::string& unit) {
        auto view = ads->createBanner(unit, BannerSize::Standard, BannerPosition::Top);
        bool loaded = false;
        std::string failure;
        view->events.onLoaded = [&] { loaded = true; };
        view->events.onFailedToLoad = [&](const AdError& error) { failure = error.message; };
        view->load({});
        // Ends on either event. A failure with an empty message would count as neither, and the
        // wait would run out.
        EXPECT_TRUE(stepUntil([&] { return loaded || !failure.empty(); }));
        view->destroy();
        e.step(1.0f / 60.0f);
        return failure;
    }
};

// A picture that does not decode (cut short: it crashed the game from the decode thread) or
// declares a bomb's size fails with VAST 405 and is not kept: the next load downloads again.
TEST_F(AdMediaTest, PicturesThatDoNotDecodeFailAndLeaveTheCache) {
    fs::copy_file(fs::path(BLASTLINE_TEST_DATA) / "pictures" / "truncated.png",
                  AdServer::mediaDir() / "cut.png", fs::copy_options::overwrite_existing);
    // 16384 × 16384 is 268,435,456 pixels, far over the limit of 8,294,400.
    writeBytes(AdServer::mediaDir() / "bomb.png", picture_test::pngDeclaring(16384, 16384));
    const std::pair<std::string, std::string> cases[] = {
        {"cut.png", "damaged PNG"},
        {"bomb.png", "the picture is 16384×16384, above the limit of 8294400 pixels"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        std::string banner = server.banner(name, "https://shop.example/b");
        // The server's document names banner.png, ten characters long; this points it at the bad
        // picture instead.
        banner.replace(banner.find("banner.png"), 10, name);
        server.serve("banner-" + name + ".xml", banner);
        for (int load = 1; load <= 2; ++load) {
            const std::string failure = loadBanner(name);
            EXPECT_NE(failure.find("VAST error 405"), std::string::npos) << failure;
            EXPECT_NE(failure.find(reason), std::string::npos) << failure;
            EXPECT_TRUE(filesIn(dataDir / "ad_cache").empty());
            // A bad picture kept in the cache would leave this at 1 on the second load.
            EXPECT_EQ(server.mediaHits(name), load);
        }
    }
    // A good picture stays cached for the next load.
    server.serve("banner-good.xml", server.banner("good", "https://shop.example/b"));
    EXPECT_EQ(loadBanner("good"), "");
    EXPECT_EQ(loadBanner("good"), "");
    EXPECT_EQ(server.mediaHits("banner.png"), 1);
}

TEST(AdMediaCache, PruningDropsPartsThenOldFilesThenTheLeastRecentlyUsed) {
    TempDir cache;
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char* name;
        size_t bytes;
        std::chrono::hours age;
    } files[] = {
        {"fresh.mp4", 400, 1h},  {"recent.png", 300, 2h},     {"older.mp4", 400, 3h},
        {"stale.mp4", 10, 800h}, {"cut.mp4.part-12", 10, 0h}, {"name.part-x", 10, 0h},
    };
    for (const auto& file : files) {
        std::ofstream(cache.path() / file.name) << std::string(file.bytes, 'x');
        fs::last_write_time(cache.path() / file.name, now - file.age);
    }
    // stale.mp4 is past 720 h and cut.mp4.part-12 is a part, so both go. name.part-x has no number
    // after "part-" and counts as an ordinary file: 10 + 400 + 300 = 710, and older.mp4 would make
    // it 1110.
    pruneMediaCache(cache.path(), 800, 720h);
    // 400 + 300 fit in 800; the next oldest would not.
    EXPECT_EQ(filesIn(cache.path()),
              (std::vector<std::string>{"fresh.mp4", "name.part-x", "recent.png"}));
}

TEST(UnfinishedDownloads, OnlyTheHttpClientsPartsAreRemoved) {
    TempDir folder;
    // A part needs a name before ".part-" and only digits after it, so three of these look alike
    // but stay.
    for (const char* name : {"promo.mp4", "promo.mp4.part-3", "promo.mp4.part-17", ".part-4",
                             "notes.part-", "promo.mp4.part-3b"})
        std::ofstream(folder.path() / name) << "x";
    // A folder stays even though its name fits the pattern.
    fs::create_directory(folder.path() / "folder.part-5");
    removeUnfinishedDownloads(folder.path());
    EXPECT_EQ(filesIn(folder.path()),
              (std::vector<std::string>{".part-4", "folder.part-5", "notes.part-", "promo.mp4",
                                        "promo.mp4.part-3b"}));
}

TEST(VideoLimits, AVideoWithFramesAboveThePixelLimitIsRefusedBeforeDecoding) {
    const fs::path video = AdServer::mediaDir() / "video.mp4";
    VideoDecoderOptions options;
    std::string error;
    // Opening under the default limit first shows that the refusal below comes from maxPixels
    // alone.
    ASSERT_TRUE(VideoDecoder::open(video, options, error)) << error;
    // 64 × 48 is 3072, so this limit is one pixel short.
    options.maxPixels = 64 * 48 - 1;
    EXPECT_FALSE(VideoDecoder::open(video, options, error));
    EXPECT_EQ(error,
              video.string() + ": the video's frames are 64×48, above the limit of 3071 pixels");
}

}  // namespace
}  // namespace engine
