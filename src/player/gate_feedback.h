#pragma once

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

#include <memory>

// Shows which gate of a pair the vehicle took: the gate it drives through flashes, sounds good
// (add, multiply) or bad (subtract, divide) and fades away; its partner, the nearest other gate,
// dims. Looks and sound only: the gate's collider and operation stay as they are.
class GateFeedback : public engine::Component {
    ENGINE_COMPONENT(GateFeedback)
  public:
    std::shared_ptr<engine::AudioClip> goodSound;
    std::shared_ptr<engine::AudioClip> badSound;
    float flashSeconds = 0.12f;
    float fadeSeconds = 0.45f;
    float partnerReach = 12.0f;  // the partner stands within this distance
    float dimming = 0.4f;        // the partner keeps this share of its colour and opacity

    void onStart() override;
    void onTriggerEnter(engine::Collider& other) override;
    void update() override;

    // The vehicle passed through: flash, sound, fade, and dim the partner.
    void Passed();
    void Dim();
    bool isPassed() const { return passed_; }
    bool isDimmed() const { return dimmed_; }
    GateFeedback* partner() const { return partner_.get(); }

  private:
    bool isGood() const;
    void setLook(const engine::Color& panel, float labelAlpha);

    engine::Ref<GateFeedback> partner_;
    engine::Color panelColor_{1.0f};
    engine::Color labelColor_{1.0f};
    bool passed_ = false;
    bool dimmed_ = false;
    float passedFor_ = 0.0f;
};
