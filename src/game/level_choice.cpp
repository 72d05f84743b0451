/*
 * Reads a theme and level choice from text, checks it against the level catalogue and writes it
 * into the saved progress. parse makes the LevelChoice; apply then gets the catalogue from
 * levelCatalogue, which collects the levels listed by the DataManager components in the level
 * scene's template. A failure leaves its message in error and the saved progress unchanged.
 */
#include "game/level_choice.h"

#include "common/level.h"
#include "game/data_manager.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

namespace {

// The scene whose DataManager holds the level catalogue.
constexpr const char* kLevelScene = "scenes/MyLevel.json";

// The number must use up the whole text: "3x" stops at the x and fails, as do "0", "-1" and values
// too large for int32_t. out may have been written even when the result is false.
bool parsePositive(std::string_view digits, int32_t& out) {
    if (digits.empty()) return false;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return status == std::errc() && end == digits.data() + digits.size() && out >= 1;
}

}  // namespace

std::optional<LevelChoice> LevelChoice::parse(std::string_view text, std::string& error) {
    const size_t colon = text.find(':');
    LevelChoice choice;
    // The split is at the first colon, so "1:2:3" leaves "2:3" as the level and is refused. The
    // test for a missing colon comes first because the substrings need its position.
    if (colon == std::string_view::npos || !parsePositive(text.substr(0, colon), choice.theme) ||
        !parsePositive(text.substr(colon + 1), choice.level)) {
        error = fmt::format(
            "--level {}: expected THEME:N with whole numbers of at least 1, as in 2:3", text);
        return std::nullopt;
    }
    return choice;
}

std::optional<std::vector<CatalogueLevel>> levelCatalogue(engine::ContentLibrary& content,
                                                          std::string& error) {
    engine::GameObject* scene = content.loadTemplate(kLevelScene, error);
    if (!scene) return std::nullopt;
    std::vector<CatalogueLevel> levels;
    for (const DataManager* data : scene->getComponentsInChildren<DataManager>(true))
        for (const engine::Ref<Level>& entry : data->LevelList)
            if (const Level* listed = entry.get())
                levels.push_back(CatalogueLevel{listed->ThemeId, listed->LevelId,
                                                listed->gameObject().name(), listed->isBonusLevel});
    return levels;
}

bool LevelChoice::apply(engine::ContentLibrary& content, std::string& error) const {
    const std::optional<std::vector<CatalogueLevel>> levels = levelCatalogue(content, error);
    if (!levels) return false;
    std::vector<std::string> known;
    for (const CatalogueLevel& listed : *levels) {
        if (listed.theme == theme && listed.level == level) {
            // The theme is selected first because the current level is then set for the selected
            // theme.
            DataManager::SetSelectedTheme(theme);
            DataManager::SetCurrentLevel(level);
            return true;
        }
        known.push_back(fmt::format("{}:{}", listed.theme, listed.level));
    }
    error = fmt::format("--level {}:{}: no such level in the catalogue of {} (levels: {})", theme,
                        level, kLevelScene, fmt::join(known, ", "));
    return false;
}
