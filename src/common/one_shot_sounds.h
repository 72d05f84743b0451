#pragma once

#include "common/running_instance.h"

#include <memory>

namespace engine {
class AudioClip;
}

// The game's short sound effects as the objects of a level start them. SoundManager is the
// implementation; everything below the game reaches it through current().
class OneShotSounds : public RunningInstance<OneShotSounds> {
  public:
    // The effects the sound manager holds clips for itself.
    enum class Effect { Coin, Hit };

    // Plays `clip` once, unless sound is switched off or another effect started just before.
    virtual void PlayOneShot(const std::shared_ptr<engine::AudioClip>& clip) = 0;
    virtual void PlayEffect(Effect effect) = 0;

  protected:
    ~OneShotSounds() = default;
};
