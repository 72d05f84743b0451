/*
 * Keeps a label's visibility, number and place in step with the game. lateUpdate() projects the
 * vehicle onto the screen and hands the point to placeAt(), which turns pixels into an
 * anchoredPosition. For that it needs the parent's area, which childAreaOf() finds by climbing to
 * the canvas and laying out each UiRect on the way back.
 */
#include "player/bomb_count.h"

#include "engine/content/registry.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"
#include "game/game_manager.h"
#include "player/player.h"

#include <string>

ENGINE_REGISTER_COMPONENT(BombCount) {
    type.field("player", &BombCount::player)
        .field("bombCountText", &BombCount::bombCountText)
        .field("bombCountBackground", &BombCount::bombCountBackground);
}

namespace {

// The rectangle, in canvas units, that the children of `t` are laid out in, as the UI lays it
// out (ancestors' local scales aside). Null `canvas` when `t` is under no canvas.
engine::Rect2 childAreaOf(const engine::Transform* t, const engine::UiCanvas*& canvas) {
    // Past the root with no canvas: the area is the screen in pixels, which fits the scale of 1
    // that placeAt() then uses.
    if (!t) return {{0.0f, 0.0f}, engine::Input::screenSize()};
    const engine::GameObject& object = t->gameObject();
    if (const auto* found = object.getComponent<engine::UiCanvas>()) {
        canvas = found;
        return {{0.0f, 0.0f}, found->sizeFor(engine::Input::screenSize())};
    }
    // The parent's area must be known before this rect can be laid out in it; an object without a
    // UiRect passes the area on unchanged.
    const engine::Rect2 parentArea = childAreaOf(t->parent(), canvas);
    if (const auto* rect = object.getComponent<engine::UiRect>()) return rect->layoutIn(parentArea);
    return parentArea;
}

}  // namespace

void BombCount::lateUpdate() {
    const Player* vehicle = player.get();
    const GameManager* manager = GameManager::instance.get();
    const bool playing = manager && manager->state == GameManager::State::PLAY;
    engine::UiText* label = bombCountText.get();
    engine::UiImage* background = bombCountBackground.get();
    if (background) background->setEnabled(playing);
    if (label) {
        label->setEnabled(playing);
        if (playing && vehicle) label->text = std::to_string(vehicle->bombValue);
    }
    const engine::Camera* camera = engine::Camera::main();
    // The element is placed outside PLAY too, while its text and background are disabled.
    if (!vehicle || !camera) return;
    const engine::Vec3 projected = camera->worldToScreenPoint(vehicle->transform().position());
    placeAt(engine::Vec2(projected.x, projected.y + kPixelsAboveVehicle));
}

void BombCount::placeAt(engine::Vec2 screenPixels) {
    engine::UiRect* rect = gameObject().getComponent<engine::UiRect>();
    if (!rect) return;
    const engine::UiCanvas* canvas = nullptr;
    const engine::Rect2 area = childAreaOf(transform().parent(), canvas);
    const float pixelsPerUnit = canvas ? canvas->scaleFor(engine::Input::screenSize()) : 1.0f;
    // Where the anchors and pivot put the element before anchoredPosition and the local position.
    const engine::Vec2 anchorLow = area.min + rect->anchorMin * area.size();
    const engine::Vec2 anchorHigh = area.min + rect->anchorMax * area.size();
    // In an area from 0 to 800, anchors 0 and 1 with pivot 0.25 give 200.
    const engine::Vec2 anchorPoint = anchorLow + (anchorHigh - anchorLow) * rect->pivot;
    // Screen x 960 at 2 pixels per unit is 480; less an anchorPoint of 400 and a local x of 10,
    // that leaves 70.
    rect->anchoredPosition =
        screenPixels / pixelsPerUnit - anchorPoint - engine::Vec2(transform().localPosition());
}
