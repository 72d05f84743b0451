#pragma once

#include "engine/core/math.h"

namespace engine {

// The primary pointer: mouse button 0 or the first touch, folded into one. Positions are pixels
// from the bottom-left corner of the screen (y up), as game code compares them with screen
// projections; input scripts and window events are converted on the way in.
struct PointerState {
    bool down = false;  // went down this frame
    bool held = false;  // is down now (also true in the frame it went down)
    bool up = false;    // went up this frame
    Vec2 position{0.0f};
};

// Frame-stable pointer and screen facts, written by the platform at the start of each frame.
class Input {
  public:
    static const PointerState& pointer() { return state().pointer; }
    static bool pointerDown() { return state().pointer.down; }
    static bool pointerHeld() { return state().pointer.held; }
    static bool pointerUp() { return state().pointer.up; }
    static Vec2 pointerPosition() { return state().pointer.position; }
    static int screenWidth() { return state().screenWidth; }
    static int screenHeight() { return state().screenHeight; }
    static Vec2 screenSize() {
        return Vec2(float(state().screenWidth), float(state().screenHeight));
    }
    // The back key (Esc on a desktop, the back button on a phone) went down this frame.
    static bool backPressed() { return state().backPressed; }

    // Platform side: the window / script feeder applies raw events, then begins each frame.
    static void setScreenSize(int width, int height);
    // Pointer moved or pressed/released (pixels, bottom-left origin).
    static void applyPointer(bool pressed, Vec2 position);
    static void applyBack();
    // Clears the per-frame edges; call once at the start of each frame before applying events.
    static void beginFrame();
    static void reset();

  private:
    struct State {
        PointerState pointer;
        bool backPressed = false;
        int screenWidth = 540;
        int screenHeight = 960;
    };
    static State& state();
};

}  // namespace engine
