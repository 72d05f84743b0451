#pragma once

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

#include <memory>

class Player;

// Makes a falling bomb count as plain to see as a rising one while the level is played: every
// loss (a bad gate, bombs blown up on an obstacle or an enemy) flashes the screen red,
// turns the count red for a moment, shows the bombs lost so far ("-12") under it, counting on
// while the losses keep coming, and plays a short sound at most every `soundInterval` seconds.
// The flash is stronger the larger the share of the stack lost.
class LossCue : public engine::Component {
    ENGINE_COMPONENT(LossCue)
  public:
    engine::Ref<Player> player;
    engine::Ref<engine::UiImage> flash;     // over the whole screen, clear until a loss
    engine::Ref<engine::UiText> countText;  // the count over the vehicle
    engine::Ref<engine::UiText> lossText;   // "-N" under it
    std::shared_ptr<engine::AudioClip> sound;
    engine::Color lossColor{0.95f, 0.2f, 0.15f, 1.0f};
    float flashOpacity = 0.45f;  // of the flash for a loss of a quarter of the stack or more
    float leastFlash = 0.35f;    // share of flashOpacity that even one bomb lost shows
    float flashSeconds = 0.45f;
    float gatherSeconds = 1.0f;  // losses this close together add up in one "-N"
    float soundInterval = 0.18f;

    void onStart() override;
    void lateUpdate() override;

    int32_t shownLoss() const { return gathered_; }

  private:
    void lost(int32_t count, int32_t before);

    int32_t last_ = 0;
    int32_t gathered_ = 0;
    float sinceLoss_ = 1e9f;
    float flashLeft_ = 0.0f;
    float flashStrength_ = 0.0f;
    float sinceSound_ = 1e9f;
    engine::Color countColor_{1.0f};
    engine::Color flashColor_{1.0f};
};
