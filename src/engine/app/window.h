#pragma once

#include "engine/core/engine.h"
#include "engine/input/input_script.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;

namespace engine {

class Input;
class Renderer;

struct WindowOptions {
    std::string title = "Blastline";
    int width = 540;  // in screen points; the drawable may have more pixels (high DPI)
    int height = 960;
#ifdef __EMSCRIPTEN__
    bool gles = true;  // WebGL 2, which is OpenGL ES 3.0
#else
    bool gles = false;  // OpenGL ES 3.0 instead of OpenGL 3.3 core
#endif
    bool vsync = true;
};

// An SDL window with a GL context, current on the calling thread. With SDL_VIDEODRIVER=offscreen
// it has no visible surface but draws and reads back the same. The window keeps its engine's
// Input screen size equal to its drawable size in pixels.
class Window {
  public:
    // Null with `error` when there is no video device or no context of the wanted kind.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool gles() const { return gles_; }
    // On SDL's offscreen driver: nothing is ever shown.
    bool offscreen() const;
    int drawableWidth() const;
    int drawableHeight() const;

    // Reads pending events into `input`: mouse button 0 and the first touch (folded into its
    // primary pointer), the back key (Esc), size changes, and the close button or Q, which quit.
    void pollEvents(Input& input);
    bool closeRequested() const { return closeRequested_; }
    // Gives `input` the drawable size as its screen size.
    void updateScreenSize(Input& input) const;
    // Shows the frame just drawn.
    void present();

  private:
    Window() = default;
    void applyPointer(Input& input, bool pressed, float windowX, float windowY) const;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
    bool closeRequested_ = false;
    bool mouseHeld_ = false;
    std::optional<int64_t> finger_;  // the touch that drives the pointer
};

struct PresentationOptions {
    bool headless = false;  // no window, no GPU: a renderer that draws nothing
    WindowOptions window;
    std::filesystem::path inputScript;  // empty: none
    // Moves the pointer instead of a script (the autoplay bot); not together with one.
    std::shared_ptr<PointerDriver> pointerDriver;
    std::filesystem::path screenshot;  // empty: none; else a PNG of the last frame
    // Empty: the frame count and the input script's clock start with the run. Else both start
    // at the first frame of this scene, whatever ran before it (a splash of varying length).
    std::string clockScene;
    // Windowed frames step a fixed 1/60 s however long they take, so a scripted run plays the
    // same on any machine (also the case whenever a screenshot is asked for).
    bool fixedSteps = false;
};

// What the player sees and touches, added to an engine: pointer input (the engine's Input, fed
// by window events and an optional input script), the UI system, the renderer and, unless
// headless, the window.
class Presentation {
  public:
    // Adds the input and render systems to `engine`. Null with `error` when the window cannot
    // open, the input script is broken, or a screenshot is asked of a headless run.
    static std::unique_ptr<Presentation> start(Engine& engine, const PresentationOptions& options,
                                               std::string& error);
    ~Presentation();  // the renderer stops drawing before the window goes
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // Runs frames until `frames` have run (when given; counted from the clock scene's first frame
    // when there is one), the game quits or the window closes.
    // Headless frames are a fixed 1/60 s, run as fast as possible; windowed frames take real
    // time, paced by vsync and Time::targetFrameRate, except that with fixedSteps or a screenshot
    // asked for they step a fixed 1/60 s too, so the run (and the picture) is the same on any
    // machine; an offscreen window with a screenshot asked for runs them unpaced and draws only
    // the picture it writes. In the browser the page's frames drive the loop and this never
    // returns. Returns the number of frames run.
    uint64_t run(std::optional<uint64_t> frames);
    // Writes the screenshot, when one was asked for, of the last frame drawn.
    bool finish(std::string& error);

    Renderer& renderer() { return *renderer_; }
    Window* window() { return window_.get(); }

  private:
    Presentation(Engine& engine) : engine_(engine) {}
    uint64_t runWindowed(std::optional<uint64_t> frames);

    Engine& engine_;
    PresentationOptions options_;
    std::unique_ptr<Window> window_;
    PointerInputSystem* input_ = nullptr;  // owned by the engine
    Renderer* renderer_ = nullptr;         // owned by the engine
};

}  // namespace engine
