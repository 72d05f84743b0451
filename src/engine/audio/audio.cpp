#include "engine/audio/audio.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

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
uint64_t lastSession = 0;

constexpr int kInitialChannels = 16;
constexpr int kMaxChannels = 256;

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
    if (headless) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!openDevice() && !headless) {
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
    openSession = 0;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AudioSystem::playOnce(AudioClip& clip, float volume) {
    if (!open_) return -1;
    Mix_Chunk* chunk = clip.chunk();
    if (!chunk) return -1;
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0 && channels_ < kMaxChannels) {
        channels_ = Mix_AllocateChannels(std::min(channels_ * 2, kMaxChannels));
        channel = Mix_GroupAvailable(-1);
    }
    if (channel < 0) {
        // Every channel sounds: the oldest sound makes way.
        channel = Mix_GroupOldest(-1);
        Mix_HaltChannel(channel);
    }
    Mix_Volume(channel, int(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    return Mix_PlayChannel(channel, chunk, 0);
}

int AudioSystem::playingChannels() const {
    return open_ ? Mix_Playing(-1) : 0;
}

// ---------------------------------------------------------------------------------------------
// Sources

void AudioSource::onCreate() {
    registerOperation("Play", [this] { play(); });
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) {
        logErrorf("AudioSource on '{}': no clip to play", gameObject().name());
        return;
    }
    ++playsRequested_;
    lastClip_ = oneShot;
    lastVolume_ = std::clamp(volume * volumeScale, 0.0f, 1.0f);
    if (AudioSystem* audio = Engine::current().system<AudioSystem>())
        audio->playOnce(*oneShot, lastVolume_);
}

ENGINE_REGISTER_COMPONENT(AudioSource) {
    type.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume);
}

}  // namespace engine
