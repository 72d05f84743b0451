/*
 * Plays short effects through the AudioSource on its own object, subject to a sound switch kept in
 * the engine's store. PlayOneShot is throttled: it starts MuteSound, which raises muteSound for
 * 0.1 seconds, and calls in that time are dropped, not queued. PlayRandomSound checks the switch
 * but neither obeys nor starts the throttle.
 */
#include "ui/sound_manager.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"

ENGINE_REGISTER_COMPONENT(SoundManager) {
    type.field("clickSound", &SoundManager::clickSound)
        .field("coinSound", &SoundManager::coinSound)
        .field("hitSound", &SoundManager::hitSound)
        .field("winSound", &SoundManager::winSound);
    // The lookup reads the instance at each call, so it can be set here before a manager exists.
    OneShotSounds::setLookup([]() -> OneShotSounds* { return SoundManager::instance.get(); });
}

namespace {

constexpr const char* kSoundEnabledKey = "SoundEnabled";
constexpr float kThrottleSeconds = 0.1f;

// The sound switch is a static, read by whoever plays a sound and by the ads service's sound
// switch: the store of the running engine.
engine::KeyValueStore& switchStore() {
    return engine::Engine::current().get<engine::StoreSystem>().store();
}

}  // namespace

void SoundManager::onCreate() {
    instance = this;
    audioSource = gameObject().getComponent<engine::AudioSource>();
    if (!audioSource)
        engine::logErrorf("SoundManager on '{}': no AudioSource on its object, sounds are silent",
                          gameObject().name());
}

void SoundManager::onDisable() {
    // If MuteSound were cut short during its wait, muteSound would stay true and PlayOneShot would
    // drop every later sound.
    muteSound = false;
}

bool SoundManager::SoundEnabled() {
    return switchStore().getInt(kSoundEnabledKey, 1) == 1;
}

void SoundManager::SetSoundEnabled(bool enabled) {
    engine::KeyValueStore& store = switchStore();
    store.setInt(kSoundEnabledKey, enabled ? 1 : 0);
    store.flush();
}

void SoundManager::PlayOneShot(const std::shared_ptr<engine::AudioClip>& audioClip) {
    if (!audioClip || !SoundEnabled() || muteSound) return;
    if (engine::AudioSource* source = audioSource.get()) source->playOneShot(audioClip);
    startRoutine(MuteSound(kThrottleSeconds));
}

void SoundManager::PlayEffect(Effect effect) {
    switch (effect) {
        case Effect::Coin:
            PlayOneShot(coinSound);
            break;
        case Effect::Hit:
            PlayOneShot(hitSound);
            break;
    }
}

void SoundManager::PlayRandomSound(const std::vector<std::shared_ptr<engine::AudioClip>>& sounds) {
    if (sounds.empty() || !SoundEnabled()) return;
    // The upper bound is taken as exclusive: three sounds give an index from 0 to 2. The empty
    // list has already returned.
    const auto index = engine().random().range(0, static_cast<int32_t>(sounds.size()));
    if (engine::AudioSource* source = audioSource.get()) source->playOneShot(sounds[index]);
}

engine::Routine SoundManager::MuteSound(float delay) {
    muteSound = true;
    co_await engine::waitSeconds(delay);
    muteSound = false;
}
