#pragma once

#include "engine/core/engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace engine {

// A sound read from a WAV or OGG file. It decodes for the open audio device when it is first
// played (and again if a later device replaces it); without a device it plays silently.
class AudioClip {
  public:
    static std::shared_ptr<AudioClip> load(const std::filesystem::path& file, std::string& error);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }  // file name, for log lines

    // Samples ready for the open device, or null (no device, or the data did not decode).
    Mix_Chunk* chunk();

  private:
    AudioClip() = default;
    bool decode(std::string& error);

    std::string name_;
    std::vector<uint8_t> bytes_;
    Mix_Chunk* chunk_ = nullptr;
    uint64_t session_ = 0;  // device session the chunk was decoded for
    bool reported_ = false;
};

// Sample layout of interleaved PCM sound.
struct PcmFormat {
    int sampleRate = 44100;
    int channels = 2;
    bool floatSamples = false;  // 32-bit float, else signed 16-bit
    int bytesPerFrame() const { return channels * (floatSamples ? 4 : 2); }
};

// A sound made while it plays (a video's track): one mixer channel whose samples come from a
// callback, mixed with every other sound and following the channel's volume. Halted when
// destroyed.
class AudioStream {
  public:
    // Writes up to `bytes` bytes of samples in the device format into `out` and returns how many
    // it wrote; the rest of the buffer plays as silence. Runs on the audio device's thread.
    using Fill = std::function<size_t(uint8_t* out, size_t bytes)>;

    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    void setVolume(float volume);  // 0..1
    void pause();
    void resume();

  private:
    friend class AudioSystem;
    AudioStream(int channel, Fill fill);
    static void mix(int channel, void* stream, int bytes, void* self);

    int channel_;
    uint64_t session_;  // device opening the channel belongs to
    Fill fill_;
};

// Opens the audio device through SDL2_mixer for the engine's lifetime. Headless runs, and
// machines where no device opens, use SDL's "dummy" driver; if even that fails, one line is
// logged and every sound is a silent no-op.
class AudioSystem : public EngineSystem {
  public:
    explicit AudioSystem(bool headless);
    ~AudioSystem() override;

    bool isOpen() const { return open_; }
    // Plays `clip` once on a free channel, overlapping whatever already sounds; volume 0..1.
    // Returns the channel, or -1 when nothing plays.
    int playOnce(AudioClip& clip, float volume);
    // Channels sounding right now.
    int playingChannels() const;
    // Layout of the open device's samples; false when no device is open.
    bool deviceFormat(PcmFormat& format) const;
    // Starts a streamed sound on a free channel; null when no device is open or it cannot start.
    std::unique_ptr<AudioStream> openStream(AudioStream::Fill fill);

  private:
    bool openDevice();
    int freeChannel();

    bool open_ = false;
    int channels_ = 0;
};

// Plays clips on its object. `clip` and `volume` are designer fields; the "Play" operation
// plays `clip` once (for button bindings).
class AudioSource : public Component {
    ENGINE_COMPONENT(AudioSource)
  public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;  // 0..1

    // Plays `oneShot` once at volume × volumeScale, overlapping what this source already plays.
    void playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
    // Plays `clip` once at `volume`.
    void play() { playOneShot(clip); }

    // One-shots asked of this source, silent ones (no device) included.
    uint64_t playsRequested() const { return playsRequested_; }
    const AudioClip* lastClip() const { return lastClip_.get(); }
    float lastVolume() const { return lastVolume_; }

  private:
    uint64_t playsRequested_ = 0;
    std::shared_ptr<AudioClip> lastClip_;
    float lastVolume_ = 0.0f;
};

}  // namespace engine
