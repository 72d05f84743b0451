/*
 * Turns pointer drags into a sideways offset for the player. A press stores the pointer position
 * and the player's offset, and while the pointer is held each update sets the offset from those
 * two stored values. While the session waits to start, a held pointer that is not over an
 * interactive element starts it.
 */
#include "player/input_handler.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/input/input.h"
#include "engine/ui/ui_system.h"
#include "player/player.h"

#include <algorithm>

ENGINE_REGISTER_COMPONENT(InputHandler) {}

void InputHandler::update() {
    HandleInput();
}

engine::Vec3 InputHandler::GetCorrectedMousePosition() const {
    const engine::Input& input = engine::Input::of(engine());
    const float width = float(std::max(input.screenWidth(), 1));
    const engine::Vec2 pixels = input.pointerPosition();
    // Both axes are divided by the width, so equal drags count the same in either direction: on a
    // screen 1080 wide, pixel 540 gives 500.
    return engine::Vec3(pixels.x / width * 1000.0f, pixels.y / width * 1000.0f, 0.0f);
}

void InputHandler::recordPress() {
    const engine::Vec3 p = GetCorrectedMousePosition();
    lastpos = mouseDownPos = engine::Vec2(p.x, p.y);
    const Player* player = Player::current();
    // Drags are measured from this offset, so a new press does not make the player jump.
    mouseDownOffset = player ? player->offsetX() : 0.0f;
}

void InputHandler::HandleInput() {
    LevelSession* session = LevelSession::current();
    if (!session) return;
    const engine::Input& input = engine::Input::of(engine());
    if (session->state == LevelSession::State::STARTWAIT) {
        if (input.pointerHeld() && !engine::Ui::isPointerOverInteractive(engine()))
            session->OnStartWaitPlayButton();
        // Recorded here too, so the press that starts play can carry on as a drag.
        if (input.pointerDown()) recordPress();
    }
    // Starting may have switched the state already.
    if (session->state != LevelSession::State::PLAY &&
        session->state != LevelSession::State::BOSS_FIGHT)
        return;
    if (input.pointerDown()) {
        recordPress();
        return;
    }
    if (!input.pointerHeld()) return;
    Player* player = session->player.get();
    if (!player) return;
    // Measured from the press, not the last frame: a drag from 400 to 500 adds 100 times
    // mouseMultipler to the stored offset.
    const float target =
        mouseDownOffset + (GetCorrectedMousePosition().x - lastpos.x) * mouseMultipler;
    player->setOffsetX(std::clamp(target, -mouseDistanceThresold, mouseDistanceThresold));
}
