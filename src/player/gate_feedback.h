#pragma once

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

#include <memory>
#include <optional>
#include <vector>

// Shows which gate of a pair the vehicle took: the gate it drives through flashes, sounds good
// (add, multiply) or bad (subtract, divide) and fades away; its partner, the nearest other gate,
// dims. Only the labels of the next `pairsLabelled` pairs ahead of the vehicle show, so the
// numbers far up the road do not pile up at the horizon; the others fade in as their turn comes.
// Looks and sound only: the gate's collider and operation stay as they are.
class GateFeedback : public engine::Component {
    ENGINE_COMPONENT(GateFeedback)
  public:
    std::shared_ptr<engine::AudioClip> goodSound;
    std::shared_ptr<engine::AudioClip> badSound;
    float flashSeconds = 0.12f;
    float fadeSeconds = 0.45f;
    float partnerReach = 12.0f;  // the partner stands within this distance
    float dimming = 0.4f;        // the partner keeps this share of its colour and opacity
    int pairsLabelled = 2;
    float labelFadeSeconds = 0.35f;

    void onStart() override;
    void onTriggerEnter(engine::Collider& other) override;
    void update() override;

    // The vehicle passed through: flash, sound, fade, and dim the partner.
    void Passed();
    void Dim();
    bool isPassed() const { return passed_; }
    bool isDimmed() const { return dimmed_; }
    // 1 while the label shows as the look says, 0 while it is hidden for being too far ahead.
    float labelReveal() const { return reveal_; }
    GateFeedback* partner() const { return partner_.get(); }

  private:
    bool isGood() const;
    void setLook(const engine::Color& panel, float labelAlpha);
    void applyLabel();
    // Whether fewer than `pairsLabelled` gate pairs lie between the vehicle and this gate.
    bool withinLabelledPairs() const;

    engine::Ref<GateFeedback> partner_;
    engine::Color panelColor_{1.0f};
    engine::Color labelColor_{1.0f};
    bool passed_ = false;
    bool dimmed_ = false;
    float passedFor_ = 0.0f;
    float labelAlpha_ = 1.0f;  // of the look
    float reveal_ = 1.0f;
    std::optional<float> roadDistance_;  // where the gate stands along the road, when placed so
    std::vector<float> pairDistances_;   // of every placed gate pair, ascending
};
