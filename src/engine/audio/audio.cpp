/*
 * Plays sound clips and caller-filled streams through SDL_mixer, falling back to a silent driver
 * when no device opens. An AudioClip keeps its file bytes and decodes them for the open device; an
 * AudioSource hands its clip to AudioSystem, which finds a channel for it. Streams take a channel
 * too and fill it from an effect callback. A session number shared across the file ties clips and
 * streams to the device opening they belong to, so they can tell when that device has gone.
 */
#include "engine/audio/audio.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#ifdef __linux__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

namespace {
// Counts device openings; 0 while no device is open. Clips compare it with the session they
// decoded for.
uint64_t openSession = 0;
// Never reset, so a number is not used twice: the first opening is 1, closing sets openSession to
// 0, and the next opening is 2, which makes clips decoded for 1 stale.
uint64_t lastSession = 0;

constexpr int kInitialChannels = 16;
// Reached from 16 by doubling in freeChannel(): 32, 64, 128, 256.
constexpr int kMaxChannels = 256;

#ifdef __linux__
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA writes a dozen lines to stderr when a machine has no sound card; the one line this system
// logs says the same. SDL loads ALSA at run time, so its error handler is set the same way.
void quietenSoundDrivers() {
#ifdef __linux__
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Static and never closed, so the library is looked up once and stays loaded with the handler
    // in place. A machine without it has nothing to silence.
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    if (auto setHandler =
            reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(&ignoreAlsaMessage);
#endif
}

// Checks the container tags only, not the sound data. In a WAV file four size bytes separate RIFF
// from WAVE, hence offset 8. The length test comes first, so a short or empty file is never read
// past its end.
bool looksPlayable(const std::vector<uint8_t>& bytes) {
    auto startsWith = [&](size_t at, const char* tag) {
        const size_t n = std::strlen(tag);
        return bytes.size() >= at + n && std::memcmp(bytes.data() + at, tag, n) == 0;
    };
    return (startsWith(0, "RIFF") && startsWith(8, "WAVE")) || startsWith(0, "OggS");
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Clips

std::shared_ptr<AudioClip> AudioClip::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot open the sound file";
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = file.filename().string();
    // The encoded bytes are kept for the clip's lifetime, because each new device session decodes
    // them again.
    clip->bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!looksPlayable(clip->bytes_)) {
        error = file.string() + ": not a WAV or OGG file";
        return nullptr;
    }
    // With a device open, decode now so a damaged file is reported while content loads.
    if (openSession != 0 && !clip->decode(error)) {
        error = file.string() + ": " + error;
        return nullptr;
    }
    return clip;
}

AudioClip::~AudioClip() {
    if (chunk_) Mix_FreeChunk(chunk_);
}

// The mixer converts samples to the open device's format, so a chunk from an earlier session is
// dropped and rebuilt. The session is noted even on failure, which stops chunk() from retrying a
// damaged sound on each play.
bool AudioClip::decode(std::string& error) {
    if (chunk_) Mix_FreeChunk(chunk_);
    chunk_ = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes_.data(), int(bytes_.size())), 1);
    session_ = openSession;
    if (!chunk_) {
        error = std::string("the sound does not decode: ") + Mix_GetError();
        return false;
    }
    return true;
}

// Returns null without a device or when decoding failed. A clip loaded before the device opened is
// decoded here on first use, and a failure is logged once per clip.
Mix_Chunk* AudioClip::chunk() {
    if (openSession == 0) return nullptr;
    if (session_ != openSession) {
        std::string error;
        if (!decode(error) && !reported_) {
            reported_ = true;
            logErrorf("{}: {}", name_, error);
        }
    }
    return chunk_;
}

// ---------------------------------------------------------------------------------------------
// Device

AudioSystem::AudioSystem(bool headless) {
    // SDL reads this variable when audio starts, so it must be set before openDevice().
    if (headless) setenv("SDL_AUDIODRIVER", "dummy", 1);
    quietenSoundDrivers();
    if (!openDevice() && !headless) {
        // Saved before the second attempt, which may replace the mixer's error text.
        const std::string reason = Mix_GetError();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (openDevice()) logf("audio: no device ({}); using the silent dummy driver", reason);
    }
    if (!open_)
        logErrorf("audio: cannot open an audio device ({}); sounds are off", Mix_GetError());
}

bool AudioSystem::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // Undoes the init above, so a later attempt starts from a balanced count.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    channels_ = Mix_AllocateChannels(kInitialChannels);
    open_ = true;
    openSession = ++lastSession;
    return true;
}

AudioSystem::~AudioSystem() {
    if (!open_) return;
    // Cleared first, so clips and streams that outlive the system see a different session and
    // leave the closed mixer alone.
    openSession = 0;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns the channel, or -1 when nothing plays. The volume is set before playback starts because
// a reused channel keeps its previous one; 0.5 becomes 0.5 × 128 = 64.
int AudioSystem::playOnce(AudioClip& clip, float volume) {
    if (!open_) return -1;
    Mix_Chunk* chunk = clip.chunk();
    if (!chunk) return -1;
    const int channel = freeChannel();
    Mix_Volume(channel, int(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    return Mix_PlayChannel(channel, chunk, 0);
}

int AudioSystem::freeChannel() {
    int channel = Mix_GroupAvailable(-1);
    // Growing comes before cutting off a sound: with 16 channels busy the count goes to 32 and the
    // search is repeated.
    if (channel < 0 && channels_ < kMaxChannels) {
        channels_ = Mix_AllocateChannels(std::min(channels_ * 2, kMaxChannels));
        channel = Mix_GroupAvailable(-1);
    }
    if (channel < 0) {
        // Every channel sounds: the oldest sound makes way.
        channel = Mix_GroupOldest(-1);
        Mix_HaltChannel(channel);
    }
    return channel;
}

bool AudioSystem::deviceFormat(PcmFormat& format) const {
    int frequency = 0;
    int channels = 0;
    Uint16 sampleFormat = 0;
    // On this return format is left unchanged; past it, format is filled in even if the result is
    // false.
    if (!open_ || Mix_QuerySpec(&frequency, &sampleFormat, &channels) == 0) return false;
    format.sampleRate = frequency;
    format.channels = channels;
    format.floatSamples = SDL_AUDIO_ISFLOAT(sampleFormat);
    // Streams are converted to 16-bit or float samples only.
    return format.floatSamples
               ? SDL_AUDIO_BITSIZE(sampleFormat) == 32
               : SDL_AUDIO_BITSIZE(sampleFormat) == 16 && SDL_AUDIO_ISSIGNED(sampleFormat);
}

namespace {
// The channel of a stream loops this silence; the stream's effect writes over it.
uint8_t streamSilence[4096] = {};
// The leading 0 marks the buffer as not allocated by the mixer, which therefore never frees it.
Mix_Chunk streamSilenceChunk{0, streamSilence, sizeof streamSilence, MIX_MAX_VOLUME};
}  // namespace

std::unique_ptr<AudioStream> AudioSystem::openStream(AudioStream::Fill fill) {
    if (!open_) return nullptr;
    const int channel = freeChannel();
    std::unique_ptr<AudioStream> stream(new AudioStream(channel, std::move(fill)));
    // Registered before playback, so the first block already passes through mix(). The mixer keeps
    // the stream's address, which is why the stream lives on the heap.
    if (Mix_RegisterEffect(channel, &AudioStream::mix, nullptr, stream.get()) == 0) return nullptr;
    // The -1 loops the silence without end, keeping the channel busy until the stream is
    // destroyed.
    if (Mix_PlayChannel(channel, &streamSilenceChunk, -1) < 0) {
        Mix_UnregisterEffect(channel, &AudioStream::mix);
        return nullptr;
    }
    return stream;
}

// ---------------------------------------------------------------------------------------------
// Streams

AudioStream::AudioStream(int channel, Fill fill)
    : channel_(channel), session_(openSession), fill_(std::move(fill)) {}

AudioStream::~AudioStream() {
    // A device closed meanwhile took the channel and its effect with it.
    if (session_ != openSession) return;
    // Unregistering takes the device lock, so the callback is not running once it returns.
    Mix_UnregisterEffect(channel_, &AudioStream::mix);
    Mix_HaltChannel(channel_);
}

// Runs on the audio thread while the device is locked, so fill_ must be quick. It returns the
// bytes it wrote, at most the number asked for; the rest is silenced. If 4096 are asked for and
// 3000 written, the last 1096 become zero.
void AudioStream::mix(int, void* stream, int bytes, void* self) {
    auto* bytesOut = static_cast<uint8_t*>(stream);
    const size_t written = static_cast<AudioStream*>(self)->fill_(bytesOut, size_t(bytes));
    std::memset(bytesOut + written, 0, size_t(bytes) - written);
}

void AudioStream::setVolume(float volume) {
    // After the device has closed, the same channel number may belong to another sound, so a stale
    // stream does nothing.
    if (session_ != openSession) return;
    Mix_Volume(channel_, int(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void AudioStream::pause() {
    if (session_ != openSession) return;
    Mix_Pause(channel_);
}

void AudioStream::resume() {
    if (session_ != openSession) return;
    Mix_Resume(channel_);
}

// Counts looping streams as well as clips, paused ones included.
int AudioSystem::playingChannels() const {
    return open_ ? Mix_Playing(-1) : 0;
}

// ---------------------------------------------------------------------------------------------
// Sources

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        logErrorf("AudioSource on '{}': no clip to play", gameObject().name());
        return;
    }
    // The request is recorded before the system is looked up, so it counts even in an engine
    // without audio.
    ++playsRequested_;
    lastClip_ = oneShot;
    // The product is clamped, not each factor: 0.8 × 0.5 plays at 0.4, while 0.8 × 2 is held at 1.
    lastVolume_ = std::clamp(volume * volumeScale, 0.0f, 1.0f);
    if (AudioSystem* audio = engine().system<AudioSystem>()) audio->playOnce(*oneShot, lastVolume_);
}

ENGINE_REGISTER_COMPONENT(AudioSource) {
    type.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .operation("Play", &AudioSource::play);
}

}  // namespace engine
