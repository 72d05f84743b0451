/*
 * Keeps pointer and screen state in one static object: the platform calls write it and the getters
 * read it.
 */
#include "engine/input/input.h"

namespace engine {

Input::State& Input::state() {
    static State s;
    return s;
}

void Input::setScreenSize(int width, int height) {
    state().screenWidth = width;
    state().screenHeight = height;
}

void Input::applyPointer(bool pressed, Vec2 position) {
    PointerState& p = state().pointer;
    p.position = position;
    // Edges come only from a change of held, so repeated pressed calls just move the pointer. A
    // press and release within one frame leaves both down and up set.
    if (pressed && !p.held) {
        p.down = true;
        p.held = true;
    } else if (!pressed && p.held) {
        p.up = true;
        p.held = false;
    }
}

void Input::applyBack() {
    state().backPressed = true;
}

void Input::beginFrame() {
    state().backPressed = false;
    PointerState& p = state().pointer;
    p.down = false;
    p.up = false;
}

void Input::reset() {
    state() = State{};
}

}  // namespace engine
