/*
 * Checks sound playback by counting mixer channels, play requests and log entries rather than by
 * listening. Shipped and generated files are loaded as clips; a source scales the volume and
 * passes one-shots to the engine's audio system, which plays them on mixer channels. The fixture
 * opens that system headless, while the device tests build their own engines to cover a missing
 * system, reopened devices and the fallback driver.
 */
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "temp_dir.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

const fs::path kSounds = fs::path(BLASTLINE_DEFAULT_CONTENT) / "sounds";

std::shared_ptr<AudioClip> loadClip(const fs::path& file) {
    std::string error;
    auto clip = AudioClip::load(file, error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

class AudioTest : public ::testing::Test {
  protected:
    AudioTest() {
        Log::addSink(log);
        audio = e.addSystem(std::make_unique<AudioSystem>(/*headless=*/true));
        source = e.world().createObject("Sound Manager")->addComponent<AudioSource>();
    }
    ~AudioTest() override { Log::removeSink(log); }

    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    Engine e;
    AudioSystem* audio;
    AudioSource* source;
};

TEST_F(AudioTest, OneShotsOverlapOnAsManyChannelsAsTheyNeed) {
    ASSERT_TRUE(audio->isOpen());
    auto explosion = loadClip(kSounds / "explosion.wav");
    auto coin = loadClip(kSounds / "coin.wav");
    source->playOneShot(explosion);
    source->playOneShot(explosion);
    EXPECT_EQ(audio->playingChannels(), 2);
    // Adds 20 to the 2 already playing. The count holds only while none of these explosions has
    // ended, so the clip must outlast the loop.
    for (int i = 0; i < 20; ++i)
        source->playOneShot(explosion);
    EXPECT_EQ(audio->playingChannels(), 22);  // more than the 16 channels opened at first

    source->volume = 0.5f;
    // The source multiplies the two volumes: 0.5 * 0.6 = 0.3. This is request 23, after 2 + 20
    // explosions.
    source->playOneShot(coin, 0.6f);
    EXPECT_EQ(source->playsRequested(), 23u);
    EXPECT_EQ(source->lastClip(), coin.get());
    EXPECT_FLOAT_EQ(source->lastVolume(), 0.3f);
    const int channel = audio->playOnce(*coin, 0.3f);
    ASSERT_GE(channel, 0);
    // A volume of -1 only reads the channel's setting. MIX_MAX_VOLUME is 128, so 0.3 gives 38.4,
    // stored as 38.
    EXPECT_EQ(Mix_Volume(channel, -1), 38);  // 0.3 of MIX_MAX_VOLUME, rounded
}

TEST_F(AudioTest, ThePlayOperationPlaysTheDesignersClipAndNullClipsAreReported) {
    source->clip = loadClip(kSounds / "click.wav");
    EXPECT_TRUE(source->invokeOperation("Play"));
    EXPECT_EQ(source->playsRequested(), 1u);
    EXPECT_EQ(audio->playingChannels(), 1);

    source->playOneShot(nullptr);
    EXPECT_EQ(source->playsRequested(), 1u);
    EXPECT_TRUE(log->contains("AudioSource on 'Sound Manager': no clip to play"));
}

TEST_F(AudioTest, BadFilesGiveAClearError) {
    const TempDir temp;
    const fs::path& dir = temp.path();
    std::ofstream(dir / "notes.wav") << "not a sound at all";
    // The length is explicit because the text holds zero bytes; without it the string would end
    // after 5 characters. The 16 bytes name a WAV file but stop before any format data, so the
    // type is recognised and decoding fails.
    std::ofstream(dir / "truncated.wav", std::ios::binary)
        << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
    struct Case {
        fs::path file;
        std::string error;
    };
    const Case cases[] = {
        {dir / "missing.wav", (dir / "missing.wav").string() + ": cannot open the sound file"},
        {dir / "notes.wav", (dir / "notes.wav").string() + ": not a WAV or OGG file"},
        {dir / "truncated.wav", (dir / "truncated.wav").string() + ": the sound does not decode: "},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AudioClip::load(c.file, error));
        // Only the start is compared, since the decode error goes on with text that is not fixed
        // here.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
}

TEST_F(AudioTest, OggClipsPlay) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    const TempDir temp;
    const fs::path& dir = temp.path();
    const fs::path ogg = dir / "coin.ogg";
    const std::string command = "ffmpeg -loglevel error -y -i '" + (kSounds / "coin.wav").string() +
                                "' -c:a libvorbis '" + ogg.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto clip = loadClip(ogg);
    ASSERT_TRUE(clip);
    EXPECT_GE(audio->playOnce(*clip, 1.0f), 0);
}

TEST(AudioDevice, ClipsOutliveDevicesAndSoundsAreSilentWithoutOne) {
    std::shared_ptr<AudioClip> clip;
    {
        Engine e;  // no audio system: clips load, one-shots count but make no sound
        clip = loadClip(kSounds / "hit.wav");
        auto* source = e.world().createObject("Source")->addComponent<AudioSource>();
        source->playOneShot(clip);
        EXPECT_EQ(source->playsRequested(), 1u);
    }
    // The second run shows that the clip still plays after the system it last played on is gone,
    // and that no channel is carried over.
    for (int run = 0; run < 2; ++run) {
        Engine e;
        auto* audio = e.addSystem(std::make_unique<AudioSystem>(/*headless=*/true));
        EXPECT_GE(audio->playOnce(*clip, 1.0f), 0) << "device " << run;
        EXPECT_EQ(audio->playingChannels(), 1);
    }
}

TEST(AudioDevice, FallsBackToTheDummyDriverWhenNoDeviceOpens) {
    auto log = std::make_shared<CaptureSink>();
    Log::addSink(log);
    // SDL picks its audio driver from this variable, so a name it does not know makes opening a
    // real device fail.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        Engine e;
        AudioSystem audio(/*headless=*/false);
        EXPECT_TRUE(audio.isOpen());
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].text.rfind("audio: no device (", 0), 0u)
            << log->entries()[0].text;
    }
    Log::removeSink(log);
}

}  // namespace
}  // namespace engine
