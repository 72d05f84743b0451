#pragma once

#include "engine/content/content.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A level of the level scene's catalogue, in catalogue order.
struct CatalogueLevel {
    int32_t theme = 0;
    int32_t level = 0;
    std::string name;  // the level template's name, as "t1_l3"
    bool isBonusLevel = false;
};

// Every level of the level scene's catalogue; nothing with `error` when the scene cannot be
// loaded.
std::optional<std::vector<CatalogueLevel>> levelCatalogue(engine::ContentLibrary& content,
                                                          std::string& error);

// A level picked on the command line ("--level THEME:N"), written into the saved progress the
// way the game itself selects a theme and counts its levels, so the level scene builds it.
struct LevelChoice {
    int32_t theme = 0;
    int32_t level = 0;

    // "2:3" is theme 2, level 3; both must be whole numbers of at least 1.
    static std::optional<LevelChoice> parse(std::string_view text, std::string& error);

    // Checks that the level scene's catalogue holds the level, then selects its theme and sets
    // that theme's current level. False with `error` (naming the levels there are) otherwise.
    bool apply(engine::ContentLibrary& content, std::string& error) const;
};
