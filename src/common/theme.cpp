/*
 * Registers the Theme component type and binds four field names to its members.
 */
#include "common/theme.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(Theme) {
    type.field("ThemeId", &Theme::ThemeId)
        .field("ThemeName", &Theme::ThemeName)
        .field("coins", &Theme::coins)
        .field("thumbnail", &Theme::thumbnail);
}
