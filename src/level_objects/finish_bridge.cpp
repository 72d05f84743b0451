/*
 * Answers enemy contacts by swapping the segment's material for a moment and offering its
 * multiplier to the level session. onStart has to record the original material before the first
 * contact, because ResumeMaterial puts that one back.
 */
#include "level_objects/finish_bridge.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/physics/physics.h"

#include <fmt/format.h>

ENGINE_REGISTER_COMPONENT(FinishBridge) {
    type.field("HitMaterial", &FinishBridge::HitMaterial)
        .field("multiply", &FinishBridge::multiply)
        .field("textMeshPro", &FinishBridge::textMeshPro);
}

namespace {

constexpr float kFlashSeconds = 0.2f;

}  // namespace

void FinishBridge::onStart() {
    meshRenderer = gameObject().getComponent<engine::MeshRenderer>();
    if (engine::MeshRenderer* renderer = meshRenderer.get()) origialMaterial = renderer->material();
    // General format: at most 7 significant digits, no trailing zeros ("2x", "1.5x").
    if (engine::TextMesh* label = textMeshPro.get()) label->text = fmt::format("{:.7g}x", multiply);
}

void FinishBridge::onContactBegin(const engine::Contact& contact) {
    if (!contact.otherObject || !contact.otherObject->compareTag("Enemy")) return;
    if (engine::MeshRenderer* renderer = meshRenderer.get()) renderer->setMaterial(HitMaterial);
    // Each contact starts its own timer and none is cancelled, so the earliest one restores the
    // material: after hits at 0 and 0.1 seconds it returns at 0.2.
    startRoutine(ResumeMaterial(kFlashSeconds));
    if (LevelSession* session = LevelSession::current()) session->raiseFinishMultiplier(multiply);
}

engine::Routine FinishBridge::ResumeMaterial(float delay) {
    co_await engine::waitSeconds(delay);
    if (engine::MeshRenderer* renderer = meshRenderer.get()) renderer->setMaterial(origialMaterial);
}
