/*
 * Rewrites the label every update from the game's current award, leaving it untouched while there
 * is no game or label.
 */
#include "ui/award_text.h"

#include "engine/content/registry.h"
#include "game/game_manager.h"

ENGINE_REGISTER_COMPONENT(AwardText) {
    type.field("label", &AwardText::label).field("format", &AwardText::format);
}

void AwardText::update() {
    const GameManager* game = GameManager::instance.get();
    engine::UiText* text = label.get();
    if (!game || !text) return;
    std::string shown = format;
    // Only the first "{}" is replaced: "+{} coins" with 25 gives "+25 coins". Without one, the
    // format appears unchanged.
    if (const size_t at = shown.find("{}"); at != std::string::npos)
        shown.replace(at, 2, std::to_string(game->awardedCoins()));
    text->text = shown;
}
