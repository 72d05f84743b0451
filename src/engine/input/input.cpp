/*
 * Folds the pointer's raw pressed state into a lasting held flag and down and up edges that stay
 * set until clearEdges, so a press and release applied between two clears leave both edges set.
 */
#include "engine/input/input.h"

namespace engine {

const Input& Input::of(const Engine& engine) {
    // Shared by every engine without an Input; const, so it keeps its defaults.
    static const Input idle;
    const Input* input = engine.system<Input>();
    return input ? *input : idle;
}

void Input::setScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

void Input::applyPointer(bool pressed, Vec2 position) {
    PointerState& p = pointer_;
    p.position = position;
    if (pressed && !p.held) {
        p.down = true;
        p.held = true;
    } else if (!pressed && p.held) {
        p.up = true;
        p.held = false;
    }
}

void Input::applyBack() {
    backPressed_ = true;
}

void Input::clearEdges() {
    backPressed_ = false;
    sentToBackground_ = false;
    pointer_.down = false;
    pointer_.up = false;
}

}  // namespace engine
