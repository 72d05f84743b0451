/*
 * Flips the saved sound setting on a click and shows the matching one of two images. The button
 * keeps no copy of the setting: UpdateGUI reads it from SoundManager, so OnClick must save before
 * it redraws.
 */
#include "ui/sound_button.h"

#include "engine/content/registry.h"
#include "ui/sound_manager.h"

ENGINE_REGISTER_COMPONENT(SoundButton) {
    type.field("SoundEnableImage", &SoundButton::SoundEnableImage)
        .field("SoundDisableImage", &SoundButton::SoundDisableImage)
        .operation("OnClick", &SoundButton::OnClick);
}

void SoundButton::onStart() {
    UpdateGUI();
}

void SoundButton::UpdateGUI() {
    const bool enabled = SoundManager::SoundEnabled();
    if (engine::GameObject* image = SoundEnableImage.get()) image->setActive(enabled);
    if (engine::GameObject* image = SoundDisableImage.get()) image->setActive(!enabled);
}

void SoundButton::OnClick() {
    SoundManager::SetSoundEnabled(!SoundManager::SoundEnabled());
    UpdateGUI();
}
