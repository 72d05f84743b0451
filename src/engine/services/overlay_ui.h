#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

#include <string>

namespace engine {

// Builds the small UI trees of the service overlays (ads, rating dialog): code-made, since
// they appear over whatever scene is loaded.
namespace ad_ui {
GameObject* makePanel(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax,
                      Vec2 pivot, Vec2 size, Vec2 position, Color color);
UiText* makeLabel(GameObject& parent, const std::string& name, const std::string& text,
                  float fontSize);
// A button on `parent` whose clicks call `operation` of `target`.
GameObject* makeButton(GameObject& parent, const std::string& name, const std::string& label,
                       Component& target, const std::string& operation, Vec2 anchor, Vec2 size,
                       Vec2 position);
}  // namespace ad_ui

}  // namespace engine
