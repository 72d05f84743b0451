/*
 * Builds panels, text labels and buttons as children of a given object in that object's world, so
 * an overlay needs no prepared scene. A button is a panel with a click binding and a label on top,
 * so makeButton runs through the other two helpers. Each call returns a plain pointer to what it
 * made.
 */
#include "engine/services/overlay_ui.h"

#include "engine/core/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"

#include <algorithm>

namespace engine {

namespace ad_ui {

GameObject* makePanel(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax,
                      Vec2 pivot, Vec2 size, Vec2 position, Color color) {
    GameObject* panel = parent.world().createObject(name, &parent.transform());
    UiRect* rect = panel->addComponent<UiRect>();
    rect->anchorMin = anchorMin;
    rect->anchorMax = anchorMax;
    rect->pivot = pivot;
    rect->sizeDelta = size;
    rect->anchoredPosition = position;
    UiImage* image = panel->addComponent<UiImage>();
    image->color = color;
    return panel;
}

UiText* makeLabel(GameObject& parent, const std::string& name, const std::string& text,
                  float fontSize) {
    GameObject* object = parent.world().createObject(name, &parent.transform());
    UiRect* rect = object->addComponent<UiRect>();
    // Anchors at opposite corners with no extra size stretch the label over its whole parent.
    rect->anchorMin = Vec2(0.0f);
    rect->anchorMax = Vec2(1.0f);
    rect->sizeDelta = Vec2(0.0f);
    UiText* label = object->addComponent<UiText>();
    label->text = text;
    label->fontSize = fontSize;
    label->outline = true;
    return label;
}

GameObject* makeButton(GameObject& parent, const std::string& name, const std::string& label,
                       Component& target, const std::string& operation, Vec2 anchor, Vec2 size,
                       Vec2 position) {
    GameObject* button = makePanel(parent, name, anchor, anchor, anchor, size, position,
                                   Color(0.12f, 0.12f, 0.14f, 0.85f));
    UiButton* trigger = button->addComponent<UiButton>();
    // The click names its operation by text, so the target must register the same name.
    trigger->onClick.push_back({Ref<Component>(&target), operation});
    // Half the height, capped: 80 gives 40, while 150 gives 75 and is cut to 56.
    makeLabel(*button, "Label", label, std::min(size.y * 0.5f, 56.0f));
    return button;
}

}  // namespace ad_ui

}  // namespace engine
