/*
 * Sets the text and its colours, starts the animation and schedules its own removal, all from a
 * single Play call.
 */
#include "ui/change_text.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

ENGINE_REGISTER_COMPONENT(ChangeText) {
    type.field("text", &ChangeText::text)
        .field("animator", &ChangeText::animator)
        .field("lossColor", &ChangeText::lossColor)
        .field("lossOutlineColor", &ChangeText::lossOutlineColor);
}

namespace {

constexpr float kLifetimeSeconds = 2.0f;

}  // namespace

void ChangeText::Play(const std::string& value) {
    if (engine::UiText* label = text.get()) {
        label->text = value;
        // Only a leading minus recolours: "-14" does, "+14" keeps the label's own colours.
        if (value.starts_with('-')) {
            label->color = lossColor;
            label->outlineColor = lossOutlineColor;
        }
    }
    if (engine::Animator* animation = animator.get()) animation->play("ChangeText");
    // Runs even when label or animator is unset, so the object never lingers.
    world().destroy(gameObject(), kLifetimeSeconds);
}
