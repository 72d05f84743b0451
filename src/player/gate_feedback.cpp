/*
 * Records each gate's own colours, nearest neighbour and the road distances of the gate pairs at
 * start, then drives the look from there. A trigger hit by the player leads to Passed, which
 * restarts a timer and dims the partner; update turns that timer into a flash and a fade.
 * Separately, update moves reveal_ towards shown or hidden by the gate's place in the queue ahead.
 * Both paths meet in applyLabel, which multiplies the two opacities.
 */
#include "player/gate_feedback.h"

#include "common/level_session.h"
#include "common/one_shot_sounds.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/paths/road_path.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "game/road_placement.h"
#include "player/gate.h"
#include "player/player.h"

#include <algorithm>
#include <limits>

ENGINE_REGISTER_COMPONENT(GateFeedback) {
    type.field("goodSound", &GateFeedback::goodSound)
        .field("badSound", &GateFeedback::badSound)
        .field("flashSeconds", &GateFeedback::flashSeconds)
        .field("fadeSeconds", &GateFeedback::fadeSeconds)
        .field("partnerReach", &GateFeedback::partnerReach)
        .field("dimming", &GateFeedback::dimming)
        .field("pairsLabelled", &GateFeedback::pairsLabelled)
        .field("labelFadeSeconds", &GateFeedback::labelFadeSeconds);
}

namespace {

// Gates of one pair stand at the same distance along the road.
constexpr float kPairSpread = 1.0f;

// Null when the session, the player or its PathFollower is missing; callers then treat every label
// as due.
const engine::PathFollower* vehicleFollower() {
    const LevelSession* game = LevelSession::current();
    const Player* vehicle = game ? game->player.get() : nullptr;
    return vehicle ? vehicle->gameObject().getComponent<engine::PathFollower>() : nullptr;
}

}  // namespace

void GateFeedback::onStart() {
    // Gate::ShowText has coloured the panel in its own first activation.
    if (const auto* panel = gameObject().getComponent<engine::MeshRenderer>())
        panelColor_ = panel->color();
    if (const Gate* gate = gameObject().getComponent<Gate>())
        if (const engine::TextMesh* label = gate->textMeshPro.get()) labelColor_ = label->color;

    if (const auto* placement = gameObject().getComponent<RoadPlacement>())
        roadDistance_ = placement->distance;
    // Starting from the reach means a gate at that distance or beyond is never taken as partner.
    float nearest = partnerReach;
    const engine::Vec3 here = transform().position();
    for (GateFeedback* other : world().findAll<GateFeedback>()) {
        // Comes before the self check, so this gate's own distance is in the list too.
        if (const auto* placement = other->gameObject().getComponent<RoadPlacement>())
            pairDistances_.push_back(placement->distance);
        if (other == this) continue;
        const float distance = glm::distance(here, other->transform().position());
        if (distance < nearest) {
            nearest = distance;
            partner_ = other;
        }
    }
    std::sort(pairDistances_.begin(), pairDistances_.end());
    // Needs the sort above, since it merges neighbours only: 50, 50.4 and 80 become 50 and 80.
    pairDistances_.erase(std::unique(pairDistances_.begin(), pairDistances_.end(),
                                     [](float a, float b) { return b - a < kPairSpread; }),
                         pairDistances_.end());
    // Set outright, so labels start in their right state without a fade.
    reveal_ = withinLabelledPairs() ? 1.0f : 0.0f;
    applyLabel();
}

bool GateFeedback::withinLabelledPairs() const {
    const engine::PathFollower* follower = vehicleFollower();
    if (!roadDistance_ || !follower) return true;
    // A pair counts as ahead until the vehicle is through it.
    const float from = follower->distance - kPairSpread;
    // Stops short of this gate's own pair. With pairs at 50, 80 and 110, two labelled and the
    // vehicle at 40, the gate at 110 counts two before it and stays hidden; at 51 the first pair
    // drops out and its label is due.
    const float to = *roadDistance_ - kPairSpread;
    const auto pairsBefore = std::count_if(pairDistances_.begin(), pairDistances_.end(),
                                           [&](float d) { return d > from && d < to; });
    return pairsBefore < pairsLabelled;
}

void GateFeedback::onTriggerEnter(engine::Collider& other) {
    if (other.gameObject().compareTag("Player")) Passed();
}

bool GateFeedback::isGood() const {
    const Gate* gate = gameObject().getComponent<Gate>();
    return gate && (gate->operand == Gate::Operand::Add || gate->operand == Gate::Operand::Mul);
}

void GateFeedback::Passed() {
    // The gate has no state: driven through again, it reacts again.
    passed_ = true;
    // Restarts the flash even if the last fade was still running.
    passedFor_ = 0.0f;
    if (OneShotSounds* sound = OneShotSounds::current())
        if (const auto& clip = isGood() ? goodSound : badSound) sound->PlayOneShot(clip);
    // A partner already driven through keeps its own flash or fade.
    if (GateFeedback* other = partner_.get(); other && !other->passed_) other->Dim();
    // Shows the flash at once rather than at the next update.
    update();
}

// The look stays until the gate itself is passed, because update leaves the panel alone while
// passed_ is false.
void GateFeedback::Dim() {
    dimmed_ = true;
    engine::Color dim = panelColor_ * dimming;
    dim.a = panelColor_.a * dimming;
    setLook(dim, dimming);
}

void GateFeedback::update() {
    const float wanted = withinLabelledPairs() ? 1.0f : 0.0f;
    if (reveal_ != wanted) {
        // With the default 0.35 s, a frame of 0.035 s moves the label a tenth of the way. The
        // lower limit avoids dividing by zero.
        const float step = time().deltaTime / std::max(labelFadeSeconds, 1e-3f);
        reveal_ =
            wanted > reveal_ ? std::min(reveal_ + step, wanted) : std::max(reveal_ - step, wanted);
        applyLabel();
    }
    // The frame that crosses the total time has already drawn the end of the fade, so later frames
    // can stop here.
    if (!passed_ || passedFor_ > flashSeconds + fadeSeconds) return;
    passedFor_ += time().deltaTime;
    // Goes 65% of the way to white: a channel of 0.2 becomes 0.72.
    const engine::Color bright = glm::mix(panelColor_, engine::Color(1.0f), 0.65f);
    if (passedFor_ <= flashSeconds) {
        setLook(engine::Color(bright.r, bright.g, bright.b, std::max(panelColor_.a, 0.9f)), 1.0f);
        return;
    }
    // Fades out, so the gate left behind never hides the stack from the camera.
    const float left =
        1.0f - std::min((passedFor_ - flashSeconds) / std::max(fadeSeconds, 1e-3f), 1.0f);
    // With the default times, 0.345 s after the pass half the fade is done and left is 0.5.
    setLook(engine::Color(bright.r, bright.g, bright.b, panelColor_.a * left), left);
}

void GateFeedback::setLook(const engine::Color& panel, float labelAlpha) {
    if (auto* renderer = gameObject().getComponent<engine::MeshRenderer>()) {
        renderer->setColor(panel);
        // Turns an invisible panel off, and on again when a new pass makes it visible.
        renderer->setEnabled(panel.a > 0.001f);
    }
    labelAlpha_ = labelAlpha;
    applyLabel();
}

// Works from the stored label colour, not the current one, so repeated calls do not fade it
// further.
void GateFeedback::applyLabel() {
    const Gate* gate = gameObject().getComponent<Gate>();
    engine::TextMesh* label = gate ? gate->textMeshPro.get() : nullptr;
    if (!label) return;
    const float alpha = labelAlpha_ * reveal_;
    label->color = labelColor_;
    label->color.a = labelColor_.a * alpha;
    label->outlineColor.a = alpha;
    label->gameObject().setActive(alpha > 0.001f);
}
