#pragma once

#include "engine/audio/audio.h"
#include "engine/core/component.h"

#include <memory>

// Plays `sound` through the scene's SoundManager when the vehicle (tag "Player") enters this
// object's trigger, as a truck pickup does once.
class PickupSound : public engine::Component {
    ENGINE_COMPONENT(PickupSound)
  public:
    std::shared_ptr<engine::AudioClip> sound;

    void onTriggerEnter(engine::Collider& other) override;
};
