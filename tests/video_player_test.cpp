/*
 * Plays real encoded clips and checks which picture comes out at which time. One fixture encodes
 * the clips and walks a decoder along clock values the test makes up; the second builds on it with
 * an engine, headless audio and a player bound to an image, and advances by engine steps. Decoding
 * runs on its own thread, so both stepping helpers poll up to a limit instead of expecting a
 * picture at once. The last test needs no media and checks how a source string becomes a file
 * path.
 */
#include "engine/media/video_player.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/media/video_decoder.h"
#include "media_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Red and blue as the encoder leaves them: strongly one channel.
bool isRed(const Image& image) {
    // Samples the first pixel only. The size check comes first, so an image that has no pixels yet
    // counts as neither colour.
    return image.rgba.size() >= 4 && image.rgba[0] > 180 && image.rgba[2] < 80;
}
bool isBlue(const Image& image) {
    return image.rgba.size() >= 4 && image.rgba[2] > 180 && image.rgba[0] < 80;
}

class VideoTest : public ::testing::Test {
  protected:
    // Runs once for each suite, so the derived fixture's suite encodes its own pair of clips. The
    // directory has to outlive every test of the suite, which is why it goes in the teardown and
    // not in a destructor.
    static void SetUpTestSuite() {
        media = std::make_unique<TempDir>();
        directory = media->path();
        ASSERT_TRUE(media_test::makeRedBlueVideo(directory / "redblue.mp4"));
        ASSERT_TRUE(media_test::makeRedBlueVideo(directory / "silent.webm", 1.0, false));
    }
    static void TearDownTestSuite() { media.reset(); }

    // Walks a clock from `from` to `to` in steps of one frame (0.1 s) as a player would, giving
    // the decoding thread a moment to produce each step's frame; true when the last step
    // presented one.
    static bool playTo(VideoDecoder& decoder, double from, double to, Image& out) {
        // Reset on every step, so the result speaks for the last step alone; an earlier step
        // without a picture goes unreported.
        bool presented = false;
        // The 0.01 of slack keeps rounding from dropping the last step: 0.3 to 0.7 gives the five
        // times 0.301, 0.401, 0.501, 0.601 and 0.701.
        for (int step = 0; from + step * 0.1 <= to + 0.01; ++step) {
            const double t = from + step * 0.1 + 0.001;
            presented = false;
            // A step gives up after 100 tries about a millisecond apart, so a time with no new
            // frame costs a short wait and not a hang.
            for (int i = 0; i < 100 && !presented; ++i) {
                presented = decoder.presentFrameAt(t, out);
                if (!presented) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return presented;
    }

    static inline std::unique_ptr<TempDir> media;
    static inline fs::path directory;
};

TEST_F(VideoTest, DecoderHandsOutTheFrameDueAtEachTimeAndReachesTheEnd) {
    for (const char* name : {"redblue.mp4", "silent.webm"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto decoder = VideoDecoder::open(directory / name, {}, error);
        ASSERT_TRUE(decoder) << error;
        EXPECT_EQ(decoder->width(), 64);
        EXPECT_EQ(decoder->height(), 48);
        EXPECT_NEAR(decoder->duration(), 1.0, 0.1);

        Image picture;
        EXPECT_FALSE(decoder->presentFrameAt(-1.0, picture));  // nothing due yet
        ASSERT_TRUE(playTo(*decoder, 0.0, 0.2, picture));
        EXPECT_EQ(picture.width, 64);
        EXPECT_EQ(picture.rgba.size(), 64u * 48u * 4u);
        EXPECT_TRUE(isRed(picture));
        // Kept to show that a new picture raises the version even though the same Image object is
        // filled again.
        const uint32_t version = picture.version;
        ASSERT_TRUE(playTo(*decoder, 0.3, 0.7, picture));
        EXPECT_TRUE(isBlue(picture));
        EXPECT_GT(picture.version, version);

        // The result is ignored on purpose: the clock runs past the last frame, so the closing
        // steps have nothing new to present.
        playTo(*decoder, 0.8, 1.2, picture);
        for (int i = 0; i < 500 && !decoder->finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(decoder->finished());
        // The end is the time of the last frame, not the length of the clip: frames 0.1 s apart
        // over one second start at 0.0 up to 0.9.
        EXPECT_NEAR(decoder->endTime(), 0.9, 0.05);
        EXPECT_EQ(decoder->error(), "");
    }
}

TEST_F(VideoTest, DecoderLoopsWithTheClockCarryingOn) {
    VideoDecoderOptions options;
    options.loop = true;
    // Limits the longer side: 64x48 is halved to 32x24.
    options.maxFrameSide = 32;
    std::string error;
    auto decoder = VideoDecoder::open(directory / "redblue.mp4", options, error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->width(), 32);  // scaled down, shape kept
    EXPECT_EQ(decoder->height(), 24);
    Image picture;
    // With a clip of about one second, clock 1.2 lies some 0.2 s into the second pass and 2.8 some
    // 0.8 s into the third. The clock handed in is never wound back.
    ASSERT_TRUE(playTo(*decoder, 0.0, 1.2, picture));  // second pass, red again
    EXPECT_TRUE(isRed(picture));
    ASSERT_TRUE(playTo(*decoder, 1.3, 2.8, picture));  // third pass, blue
    EXPECT_TRUE(isBlue(picture));
    EXPECT_FALSE(decoder->finished());
}

TEST_F(VideoTest, DecoderRefusesFilesThatAreNoVideoNamingThem) {
    std::ofstream(directory / "notes.mp4") << "this is not a video";
    std::ofstream(directory / "sound.wav");
    // The -y lets ffmpeg replace the empty file created just above. The result is a valid media
    // file without pictures, which must fail for another reason than one that cannot be opened.
    ASSERT_TRUE(media_test::runProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=duration=0.2", (directory / "sound.wav").string()}));
    const std::pair<const char*, const char*> cases[] = {
        {"missing.mp4", "cannot open the video"},
        {"notes.mp4", "cannot open the video"},
        {"sound.wav", "has no video stream"},
    };
    for (const auto& [name, reason] : cases) {
        std::string error;
        EXPECT_FALSE(VideoDecoder::open(directory / name, {}, error));
        EXPECT_NE(error.find((directory / name).string()), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

class VideoPlayerTest : public VideoTest {
  protected:
    VideoPlayerTest() {
        // Attached before anything else is built, so messages from the setup are captured too. The
        // destructor detaches it before the members, and with them the engine, are destroyed.
        Log::addSink(log);
        audio = e.addSystem(std::make_unique<AudioSystem>(/*headless=*/true));
        GameObject* object = e.world().createObject("Video");
        image = object->addComponent<UiImage>();
        player = object->addComponent<VideoPlayer>();
        player->targetImage = image;
    }
    ~VideoPlayerTest() override { Log::removeSink(log); }

    // Steps frames of 1/60 s until `done`. Before each step it waits (up to ten seconds) for the
    // decoder to have the step's picture ready, so a slow machine delays the test but never
    // makes the player skip frames or run its clock ahead of the decoding.
    template <typename Done>
    bool stepUntil(Done done, int maxFrames = 400) {
        constexpr double kStep = 1.0 / 60.0;
        for (int i = 0; i < maxFrames; ++i) {
            // Tested before each step and once more after the last, so a condition met by the
            // final frame still counts. The default of 400 frames allows about 6.7 s of engine
            // time.
            if (done()) return true;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!player->frameReadyAfter(kStep) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            e.step(float(kStep));
        }
        return done();
    }

    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    Engine e;
    // These three are plain pointers to objects held by the engine and its world, so they are
    // valid only as long as `e`.
    AudioSystem* audio;
    UiImage* image;
    VideoPlayer* player;
};

TEST_F(VideoPlayerTest, PlaysOntoItsImageOnUnscaledTimeAndFinishes) {
    ASSERT_TRUE(audio->isOpen());
    player->source = "file://" + (directory / "redblue.mp4").string();
    player->play();
    ASSERT_EQ(player->state(), VideoPlayer::State::Playing) << player->error();
    EXPECT_EQ(image->picture, player->texture());
    e.time().timeScale = 0.0f;  // a paused game does not stop the video
    ASSERT_TRUE(stepUntil([&] { return isRed(*player->texture()); }));
    EXPECT_LT(player->time(), 0.5);
    ASSERT_TRUE(stepUntil([&] { return player->state() == VideoPlayer::State::Finished; }));
    EXPECT_TRUE(isBlue(*player->texture()));  // the last picture stays
    EXPECT_GE(player->framesShown(), 5u);
    EXPECT_NEAR(player->time(), 0.9, 0.1);
}

TEST_F(VideoPlayerTest, PausedPlayerHoldsItsClockAndBadSourcesFailWithAReason) {
    player->source = (directory / "redblue.mp4").string();
    player->play();
    ASSERT_TRUE(stepUntil([&] { return player->time() > 0.1; }));
    player->pause();
    const double held = player->time();
    // Half a second of frames, stepped directly because no new picture has to be awaited. The
    // comparison below is exact, so even a tiny advance of the clock would show.
    for (int i = 0; i < 30; ++i)
        e.step(1.0f / 60.0f);
    EXPECT_EQ(player->time(), held);
    EXPECT_EQ(player->state(), VideoPlayer::State::Paused);

    player->source = (directory / "missing.mp4").string();
    // After the stop, play() opens the source as it now stands; the error naming the missing file
    // shows that the earlier clip is not resumed.
    player->stop();
    player->play();
    EXPECT_EQ(player->state(), VideoPlayer::State::Failed);
    EXPECT_NE(player->error().find("missing.mp4"), std::string::npos);
    EXPECT_TRUE(log->contains("video: " + player->error()));
}

TEST(VideoSourcePath, FileAddressesLoseTheirSchemeAndEscapes) {
    EXPECT_EQ(videoSourcePath("file:///tmp/a%20b.mp4"), "/tmp/a b.mp4");
    EXPECT_EQ(videoSourcePath("/tmp/plain.mp4"), "/tmp/plain.mp4");
    // A percent sign not followed by two hex digits stays as it is, here before ".m" and in the
    // last case where the text ends after one digit.
    EXPECT_EQ(videoSourcePath("file:///tmp/100%.mp4"), "/tmp/100%.mp4");
    EXPECT_EQ(videoSourcePath("file:///tmp/ends%20"), "/tmp/ends ");  // an escape at the very end
    EXPECT_EQ(videoSourcePath("file:///tmp/cut%2"), "/tmp/cut%2");
}

}  // namespace
}  // namespace engine
