/*
 * Rewrites the label every frame, so the text follows awardedCoins().
 */
#include "ui/award_text.h"

#include "common/level_session.h"
#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(AwardText) {
    type.field("label", &AwardText::label).field("format", &AwardText::format);
}

void AwardText::update() {
    const LevelSession* game = LevelSession::current();
    engine::UiText* text = label.get();
    if (!game || !text) return;
    // Works on a copy so the placeholder survives in format; only the first "{}" is replaced.
    std::string shown = format;
    if (const size_t at = shown.find("{}"); at != std::string::npos)
        shown.replace(at, 2, std::to_string(game->awardedCoins()));
    text->text = shown;
}
