#pragma once

#include "engine/core/engine.h"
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

// Frame-stable pointer and screen facts of one engine, written by the platform at the start of
// each frame (PointerInputSystem: the window's events and a pointer driver) and read by the UI,
// the cameras and the game through Input::of(engine()).
class Input : public EngineSystem {
  public:
    // The engine's input; an engine without one (a simulation, a test of game rules) reads an
    // idle pointer on the default 540×960 screen.
    static const Input& of(const Engine& engine);

    const PointerState& pointer() const { return pointer_; }
    bool pointerDown() const { return pointer_.down; }
    bool pointerHeld() const { return pointer_.held; }
    bool pointerUp() const { return pointer_.up; }
    Vec2 pointerPosition() const { return pointer_.position; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    Vec2 screenSize() const { return Vec2(float(screenWidth_), float(screenHeight_)); }
    // The back key (Esc on a desktop, the back button on a phone) went down this frame.
    bool backPressed() const { return backPressed_; }
    // The app is in the background (a minimised or hidden window, a phone app sent away).
    bool inBackground() const { return inBackground_; }
    // The app went to the background this frame, even if it came back within the same frame's
    // events (a browser tab hidden: no frame runs until it is shown again). The game pauses.
    bool sentToBackground() const { return sentToBackground_; }
    // The window has the input focus. Without it another window may cover the game's, which a
    // desktop window system does not report (a phone's system dialogs and shades do the same).
    bool hasFocus() const { return hasFocus_; }

    // Platform side: the window / script feeder clears the edges, then applies raw events.
    void setScreenSize(int width, int height);
    // Pointer moved or pressed/released (pixels, bottom-left origin).
    void applyPointer(bool pressed, Vec2 position);
    void applyBack();
    void applyBackground(bool inBackground) {
        if (inBackground && !inBackground_) sentToBackground_ = true;
        inBackground_ = inBackground;
    }
    void applyFocus(bool hasFocus) { hasFocus_ = hasFocus; }
    // Clears the per-frame edges; once at the start of each frame before applying events.
    void clearEdges();

  private:
    PointerState pointer_;
    bool backPressed_ = false;
    bool inBackground_ = false;
    bool sentToBackground_ = false;
    bool hasFocus_ = true;
    int screenWidth_ = 540;
    int screenHeight_ = 960;
};

}  // namespace engine
