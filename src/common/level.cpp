/*
 * Registers the level root's data under its field names, so a level template can supply the
 * values.
 */
#include "common/level.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(Level) {
    type.field("ThemeId", &Level::ThemeId)
        .field("LevelId", &Level::LevelId)
        .field("LevelEndBombTarget", &Level::LevelEndBombTarget)
        .field("roadSpline", &Level::roadSpline)
        .field("isBonusLevel", &Level::isBonusLevel)
        .field("bossHealth", &Level::bossHealth);
}
