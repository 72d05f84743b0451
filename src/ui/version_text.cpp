/*
 * Writes the label once at start; BLASTLINE_VERSION must be a string literal, because it is joined
 * to "Ver " at compile time.
 */
#include "ui/version_text.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(VersionText) {}

void VersionText::onStart() {
    versionText = gameObject().getComponent<engine::UiText>();
    if (engine::UiText* label = versionText.get()) label->text = "Ver " BLASTLINE_VERSION;
}
