#pragma once

#include "common/one_shot_sounds.h"
#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"

#include <memory>
#include <vector>

// Plays the game's short effects through one audio source, at most one new sound per 0.1 s of
// game time, and owns the saved sound switch. It is the one-shot sounds the objects of a level
// start.
class SoundManager : public engine::Component, public OneShotSounds {
    ENGINE_COMPONENT(SoundManager)
  public:
    static inline engine::Ref<SoundManager> instance;

    std::shared_ptr<engine::AudioClip> clickSound;
    std::shared_ptr<engine::AudioClip> coinSound;
    std::shared_ptr<engine::AudioClip> hitSound;
    std::shared_ptr<engine::AudioClip> winSound;

    void onCreate() override;
    // A hidden manager's window routine has ended; the window closes with it.
    void onDisable() override;

    static bool SoundEnabled();
    static void SetSoundEnabled(bool enabled);
    void PlayOneShot(const std::shared_ptr<engine::AudioClip>& audioClip) override;
    void PlayEffect(Effect effect) override;
    void PlayRandomSound(const std::vector<std::shared_ptr<engine::AudioClip>>& sounds);
    engine::Routine MuteSound(float delay);

  private:
    engine::Ref<engine::AudioSource> audioSource;
    bool muteSound = false;
};
