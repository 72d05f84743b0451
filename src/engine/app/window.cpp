/*
 * Opens an SDL window with a GL context, turns its events into pointer, back, focus and background
 * input, and drives an engine frame by frame. Presentation::start() checks the options, builds the
 * window and renderer, then adds input, UI and renderer to the engine in that order. run() steps
 * the engine until a frame count or a request to stop, and finish() writes the screenshot if one
 * was asked for. The engine owns those systems while the Presentation owns the window, so the
 * Presentation must outlive the stepping and its destructor detaches the GL backend before the
 * window closes.
 */
#include "engine/app/window.h"

#include "engine/app/app.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"

#include <SDL.h>

#include <chrono>
#include <string_view>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine {

namespace {

// Asks for a context of the wanted kind, first with 4× multisampling, then without.
SDL_GLContext createContext(SDL_Window*& window, const WindowOptions& options, std::string& error) {
    // The attributes must be set before SDL_CreateWindow, since the window's pixel format is
    // chosen from them, so each try builds a new window. When the try without multisampling
    // succeeds, error still holds the message of the first one; callers must go by the returned
    // context.
    for (int samples : {4, 0}) {
        // Clears what the previous try or other code left set, so only the values below count.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            options.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        // Gives 3.0 for OpenGL ES and 3.3 for the core profile.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        window = SDL_CreateWindow(
            options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
            options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            continue;
        }
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) return context;
        error = std::string("cannot create an ") + (options.gles ? "OpenGL ES 3.0" : "OpenGL 3.3") +
                " context: " + SDL_GetError();
        // The window cannot be reused with another sample count. Setting the pointer to null also
        // keeps ~Window() from destroying it a second time when both tries fail.
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    return nullptr;
}

// Without a display SDL falls back to a driver that draws nowhere, and the game would run unseen
// at full speed. Those drivers are fine when asked for by name (screenshots, tests).
bool displayWasFound() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return true;
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string_view driver = current ? current : "";
    return driver != "offscreen" && driver != "dummy";
}

}  // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
    // Touches drive the pointer themselves; SDL's mouse copies of them would count twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    if (!displayWasFound()) {
        // No Window exists yet whose destructor would do this, so the successful init is balanced
        // here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error =
            "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set): run "
            "under xvfb-run, or pass --headless to play without a window";
        return nullptr;
    }
    // From here on the Window object answers for SDL video: whichever way this function ends, its
    // destructor makes the matching SDL_QuitSubSystem call.
    std::unique_ptr<Window> window(new Window());
    window->gles_ = options.gles;
    window->context_ = createContext(window->window_, options, error);
    if (!window->context_) return nullptr;  // the destructor closes SDL video again
    // The swap interval belongs to the current context, so this has to follow createContext(),
    // where SDL makes the new context current.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    return window;
}

// The context goes before the window it draws to, and SDL video last. Both pointers may be null
// after a failed open().
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

void Window::updateScreenSize(Input& input) const {
    input.setScreenSize(drawableWidth(), drawableHeight());
}

// Converts from window points with y down to drawable pixels with y up. With a 540×960 window on a
// 1080×1920 drawable both scales are 2, so a click at (100, 200) becomes (200, 1920 - 400) = (200,
// 1520). The lower bound of 1 avoids a division by zero when the window has no size.
void Window::applyPointer(Input& input, bool pressed, float windowX, float windowY) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window_, &w, &h);
    const float scaleX = float(drawableWidth()) / float(std::max(w, 1));
    const float scaleY = float(drawableHeight()) / float(std::max(h, 1));
    input.applyPointer(pressed, Vec2(windowX * scaleX, float(drawableHeight()) - windowY * scaleY));
}

// Drains the whole SDL queue. Mouse and touch share one pointer: finger_ is set only while
// mouseHeld_ is false, and mouseHeld_ changes only while finger_ is empty, so the two never hold
// it together.
void Window::pollEvents(Input& input) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                closeRequested_ = true;
                break;
            case SDL_KEYDOWN:
                // A held key sends repeats; dropping them makes one press of Esc one back action.
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)
                    input.applyBack();
                else if (e.key.keysym.sym == SDLK_q)
                    closeRequested_ = true;
                break;
            case SDL_WINDOWEVENT:
                // These tests are separate because one case handles four unrelated changes: size,
                // leaving the screen, returning to it, and keyboard focus.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateScreenSize(input);
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                    e.window.event == SDL_WINDOWEVENT_HIDDEN)
                    input.applyBackground(true);
                if (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                    e.window.event == SDL_WINDOWEVENT_SHOWN)
                    input.applyBackground(false);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                    e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    input.applyFocus(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                input.applyBackground(true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                input.applyBackground(false);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // While a finger holds the pointer, mouse buttons are ignored. A release that ends
                // a mouse press is not lost this way, because no finger can claim the pointer
                // during that press.
                if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID ||
                    finger_)
                    break;
                mouseHeld_ = e.type == SDL_MOUSEBUTTONDOWN;
                applyPointer(input, mouseHeld_, float(e.button.x), float(e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || finger_) break;
                // Motion passes on the held state, so moving without a button still updates the
                // position, as not pressed.
                applyPointer(input, mouseHeld_, float(e.motion.x), float(e.motion.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Only a new touch can claim the pointer. A second finger already resting on the
                // screen does not take over when the first one lifts; it has to be put down again.
                if (e.type == SDL_FINGERDOWN && !finger_ && !mouseHeld_)
                    finger_ = e.tfinger.fingerId;
                if (!finger_ || *finger_ != e.tfinger.fingerId) break;
                const bool pressed = e.type != SDL_FINGERUP;
                // SDL gives touch positions as fractions of the window, from 0 to 1 with y down,
                // so they scale straight to drawable pixels. On a drawable 1920 pixels high, y =
                // 0.25 becomes 0.75 × 1920 = 1440.
                input.applyPointer(pressed, Vec2(e.tfinger.x * float(drawableWidth()),
                                                 (1.0f - e.tfinger.y) * float(drawableHeight())));
                // Cleared after the release has been passed on, so the input sees the end of this
                // touch before another can begin.
                if (!pressed) finger_.reset();
                break;
            }
            default:
                break;
        }
    }
}

bool Window::offscreen() const {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string_view(driver) == "offscreen";
}

void Window::present() {
    SDL_GL_SwapWindow(window_);
}

std::unique_ptr<Presentation> Presentation::start(Engine& engine,
                                                  const PresentationOptions& options,
                                                  std::string& error) {
    // Conflicting options are refused before a script is read or a window opened.
    if (options.headless && !options.screenshot.empty()) {
        error = "--screenshot needs a window; a headless run draws nothing";
        return nullptr;
    }
    std::shared_ptr<PointerDriver> driver = options.pointerDriver;
    if (!options.inputScript.empty()) {
        if (driver) {
            error = "--input-script cannot be replayed while something else drives the pointer";
            return nullptr;
        }
        std::optional<InputScript> script = InputScript::load(options.inputScript, error);
        if (!script) return nullptr;
        // A script takes the same slot as a caller's driver, so the input system below handles
        // just one kind. Without either, driver stays null.
        driver = std::make_shared<InputScript>(std::move(*script));
    }
    std::unique_ptr<Presentation> presentation(new Presentation(engine));
    presentation->options_ = options;
    std::unique_ptr<Renderer> renderer;
    auto input = std::make_unique<Input>();
    if (options.headless) {
        // A headless run has no drawable to measure; this matches the default window size, so the
        // layout has the same shape.
        input->setScreenSize(540, 960);
        renderer = Renderer::headless();
    } else {
        presentation->window_ = Window::open(options.window, error);
        // An early return here destroys the half-built Presentation, which closes a window already
        // opened. Its renderer_ is still null, which the destructor allows for.
        if (!presentation->window_) return nullptr;
        // Needs the context that Window::open() has just made current.
        auto backend = GlRenderBackend::create(options.window.gles, error);
        if (!backend) return nullptr;
        renderer = std::make_unique<Renderer>(std::move(backend));
    }
    Window* window = presentation->window_.get();
    std::function<void(Input&)> pollWindow;
    if (window) {
        window->updateScreenSize(*input);
        // The function keeps a bare pointer to the window, so the engine must not poll this input
        // once the Presentation is gone. In a headless run pollWindow stays empty.
        pollWindow = [window](Input& polled) { window->pollEvents(polled); };
    }
    // The steps that can fail with an error are all behind this point, so a failed start() leaves
    // the engine without any of these systems.
    engine.addSystem(std::move(input));
    presentation->input_ = engine.addSystem(std::make_unique<PointerInputSystem>(
        std::move(pollWindow), std::move(driver), options.clockScene));
    // The UI reads this frame's pointer and leaves its draw list for the renderer.
    engine.addSystem(std::make_unique<UiSystem>());
    presentation->renderer_ = engine.addSystem(std::move(renderer));
    return presentation;
}

Presentation::~Presentation() {
    // This body runs before the members are destroyed, so the GL backend is replaced while window_
    // and its context still exist. The renderer itself stays with the engine.
    if (renderer_) renderer_->setBackend(std::make_unique<NullRenderBackend>());
}

uint64_t Presentation::run(std::optional<uint64_t> frames) {
    if (window_) return runWindowed(frames);
    const PointerInputSystem* input = input_;
    return runHeadless(engine_, frames, [input] { return input->clockStarted(); });
}

#ifdef __EMSCRIPTEN__
// The browser calls the loop once per display frame (requestAnimationFrame), so nothing here
// sleeps or waits. The call never returns: main()'s stack is unwound and the page lives on, with
// the engine and everything it holds on the heap.
uint64_t Presentation::runWindowed(std::optional<uint64_t> frames) {
    struct Loop {
        Presentation* presentation;
        std::optional<uint64_t> frames;
        uint64_t count = 0;
        double previous = 0.0;  // milliseconds
    };
    // Static because the callback keeps using its address after this function's stack has been
    // unwound.
    static Loop loop;
    // Starting one frame in the past gives the first step about 1/60 s instead of nearly zero.
    loop = {this, frames, 0, emscripten_get_now() - 1000.0 / 60.0};
    emscripten_set_main_loop_arg(
        [](void* argument) {
            Loop& l = *static_cast<Loop*>(argument);
            Engine& engine = l.presentation->engine_;
            const double now = emscripten_get_now();
            // A display faster than the target rate skips callbacks (2 ms early is on time).
            if (const int target = engine.time().targetFrameRate;
                target > 0 && now - l.previous < 1000.0 / target - 2.0)
                return;
            const bool fixedSteps = l.presentation->options_.fixedSteps;
            engine.step(fixedSteps ? kFixedFrameSeconds : float((now - l.previous) / 1000.0));
            l.previous = now;
            // Frames before the clock starts are stepped but not counted, so the limit applies
            // from the clock scene on.
            if (l.presentation->input_->clockStarted()) ++l.count;
            if (engine.quitRequested() || (l.frames && l.count >= *l.frames)) {
                emscripten_cancel_main_loop();
                // The page says the game has ended.
                // clang-format off
                EM_ASM({ if (Module.onGameQuit) Module.onGameQuit(); });
                // clang-format on
            }
        },
        &loop, 0, 1);
    return loop.count;
}
#else
uint64_t Presentation::runWindowed(std::optional<uint64_t> frames) {
    using Clock = std::chrono::steady_clock;
    const bool fixedSteps = options_.fixedSteps || !options_.screenshot.empty();
    // Nobody sees an offscreen screenshot run's frames: only the picture is drawn, nothing waits.
    const bool unseen = !options_.screenshot.empty() && window_->offscreen();
    // The frames are still stepped in full; only the drawing is switched off.
    if (unseen) renderer_->setDrawing(false);
    uint64_t count = 0;
    // One 60 Hz frame back, so the first measured step is not almost zero.
    Clock::time_point previous = Clock::now() - std::chrono::microseconds(16667);
    while (!engine_.quitRequested() && !window_->closeRequested() && !stopSignalReceived() &&
           (!frames || count < *frames)) {
        const Clock::time_point start = Clock::now();
        // Real time is measured from start to start, so the step includes the previous frame's
        // present and sleep.
        engine_.step(fixedSteps ? kFixedFrameSeconds
                                : std::chrono::duration<float>(start - previous).count());
        previous = start;
        if (input_->clockStarted()) ++count;
        // Skips both the buffer swap and the sleep below.
        if (unseen) continue;
        window_->present();
        // The deadline counts from the frame's start: at a target of 30 it lies 33.3 ms later,
        // whatever part of that the work used. A frame that ran over does not wait, and a target
        // of zero or less leaves the pace to present().
        if (const int target = engine_.time().targetFrameRate; target > 0)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(1.0 / target)));
    }
    return count;
}
#endif

bool Presentation::finish(std::string& error) {
    // Having no screenshot to write counts as success.
    if (options_.screenshot.empty()) return true;
    return renderer_->writeScreenshot(options_.screenshot, error);
}

}  // namespace engine
