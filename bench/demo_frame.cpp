// The demo scene's frame through an off-screen GL context: CPU time per frame (engine step:
// updates, frame building and GL submission) and draw calls. Loads scenes/Demo.json when the
// content has it, else builds a stand-in with the same load in code.
//
//   demo_frame [--gles] [--frames N] [--screenshot FILE]

#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/cameras/camera.h"
#include "engine/render/environment.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Each call makes a new material. Shapes that are to share one must be given the same pointer, as
// the 400 bombs and the 12 figures are.
std::shared_ptr<Material> colored(Color color) {
    auto m = std::make_shared<Material>();
    m->baseColor = color;
    return m;
}

// Position and scale are local to the parent, so a shape without one is placed in world units. The
// renderer is returned so that a caller can go on to adjust its material.
MeshRenderer* addShape(World& world, const char* name, const char* shape,
                       const std::shared_ptr<Material>& material, Vec3 position, Vec3 scale,
                       Transform* parent = nullptr) {
    GameObject* go = world.createObject(name, parent);
    go->transform().setLocalPosition(position);
    go->transform().setLocalScale(scale);
    auto* r = go->addComponent<MeshRenderer>();
    r->mesh = Mesh::primitive(shape);
    r->setMaterial(material);
    return r;
}

// Setting both anchors to one point makes sizeDelta the element's full size rather than a margin
// around a stretched area. The position is then an offset from that point of the parent.
UiRect* addElement(World& world, const char* name, Transform& parent, Vec2 anchor, Vec2 size,
                   Vec2 position) {
    GameObject* go = world.createObject(name, &parent);
    auto* rect = go->addComponent<UiRect>();
    rect->anchorMin = rect->anchorMax = anchor;
    rect->sizeDelta = size;
    rect->anchoredPosition = position;
    return rect;
}

// A label, a slider and a button, in 1080×1920 canvas units.
void buildUi(World& world) {
    GameObject* canvas = world.createObject("Canvas");
    canvas->addComponent<UiCanvas>();
    // Anchors from 0 to 1 with a zero sizeDelta stretch the rect over its whole parent area, the
    // opposite case to addElement, which pins both anchors to one point.
    canvas->addComponent<UiRect>()->anchorMax = Vec2(1.0f);
    canvas->getComponent<UiRect>()->anchorMin = Vec2(0.0f);
    canvas->getComponent<UiRect>()->sizeDelta = Vec2(0.0f);

    // Anchor y 1 is the parent's top edge and y 0 its bottom, so offsets from the top are negative
    // (-160 here) and the button's offset from the bottom is positive.
    auto* label = addElement(world, "Label", canvas->transform(), Vec2(0.5f, 1.0f), Vec2(900, 140),
                             Vec2(0, -160))
                      ->gameObject()
                      .addComponent<UiText>();
    label->text = "Level 7 · 400 ÷ 2";
    label->fontSize = 80.0f;
    label->outline = true;

    UiRect* slider = addElement(world, "Slider", canvas->transform(), Vec2(0.5f, 1.0f),
                                Vec2(700, 40), Vec2(0, -300));
    slider->gameObject().addComponent<UiImage>()->color = Color(0.1f, 0.1f, 0.15f, 0.6f);
    // The fill has the track's own 700 by 40 size and the same centre, so at full value it covers
    // the track exactly.
    UiRect* fillRect =
        addElement(world, "Fill", slider->transform(), Vec2(0.5f), Vec2(700, 40), Vec2(0.0f));
    auto* fill = fillRect->gameObject().addComponent<UiImage>();
    fill->color = Color(1.0f, 0.8f, 0.2f, 1.0f);
    fill->fillMethod = FillMethod::Horizontal;
    auto* sliderComponent = slider->gameObject().addComponent<UiSlider>();
    sliderComponent->fill = fill;
    sliderComponent->setValue(0.6f);

    UiRect* button = addElement(world, "Button", canvas->transform(), Vec2(0.5f, 0.0f),
                                Vec2(520, 160), Vec2(0, 220));
    button->gameObject().addComponent<UiImage>()->color = Color(0.2f, 0.75f, 0.35f, 1.0f);
    button->gameObject().addComponent<UiButton>();
    auto* caption =
        addElement(world, "Caption", button->transform(), Vec2(0.5f), Vec2(520, 160), Vec2(0.0f))
            ->gameObject()
            .addComponent<UiText>();
    caption->text = "TAP TO PLAY";
    caption->fontSize = 64.0f;
}

// A road with a vehicle carrying 400 spheres, 12 figures by the road, gate labels, a burst of
// particles and the UI.
void buildStandIn(World& world) {
    world.createObject("Environment")->addComponent<Environment>();

    GameObject* cameraObject = world.createObject("Main Camera");
    cameraObject->setTag("MainCamera");
    cameraObject->transform().setPosition(Vec3(0.0f, 9.0f, -12.0f));
    cameraObject->transform().setEulerAngles(Vec3(30.0f, 0.0f, 0.0f));
    cameraObject->addComponent<Camera>()->fieldOfView = 60.0f;

    addShape(world, "Ground", "plane", colored(Color(0.45f, 0.7f, 0.4f, 1.0f)), Vec3(0, -0.01f, 40),
             Vec3(12.0f, 1.0f, 12.0f));
    // The box is 0.1 high and centred at -0.05, which puts its top at y = 0. The ground plane lies
    // at -0.01, so the two surfaces never coincide and cannot flicker against each other. Along z
    // the road runs from -20 to 100.
    addShape(world, "Road", "box", colored(Color(0.35f, 0.36f, 0.4f, 1.0f)), Vec3(0, -0.05f, 40),
             Vec3(8.0f, 0.1f, 120.0f));

    GameObject* vehicle = world.createObject("Vehicle");
    addShape(world, "Body", "box", colored(Color(0.95f, 0.75f, 0.2f, 1.0f)), Vec3(0, 0.5f, 0),
             Vec3(3.2f, 1.0f, 6.4f), &vehicle->transform());
    auto bombMaterial = colored(Color(0.15f, 0.15f, 0.18f, 1.0f));
    // The index splits into 8 layers of 10 rows of 5 columns. For i = 237 the layer is 4, the row
    // 37 / 5 = 7 and the column 2, giving the local position (0, 3.5, 1.5). Centres stay within
    // 1.2 in x and 2.7 in z, inside the 3.2 by 6.4 body.
    for (int i = 0; i < 400; ++i) {
        const int layer = i / 50, row = (i % 50) / 5, column = i % 5;
        addShape(world, "Bomb", "sphere", bombMaterial,
                 Vec3(-1.2f + 0.6f * float(column), 1.3f + 0.55f * float(layer),
                      -2.7f + 0.6f * float(row)),
                 Vec3(0.55f), &vehicle->transform());
    }

    auto skin = colored(Color(0.9f, 0.35f, 0.3f, 1.0f));
    auto head = colored(Color(1.0f, 0.85f, 0.7f, 1.0f));
    // Odd and even indices take opposite sides, i / 2 sets the distance along the road and i % 3
    // varies the distance from it. Figure 7 stands at x = 6.5, z = 20. The smallest distance, 5.5,
    // is still clear of the road's half-width of 4.
    for (int i = 0; i < 12; ++i) {
        GameObject* figure = world.createObject("Figure");
        const float side = i % 2 ? 1.0f : -1.0f;
        figure->transform().setPosition(
            Vec3(side * (5.5f + float(i % 3)), 0.0f, 8.0f + 4.0f * float(i / 2)));
        addShape(world, "Body", "capsule", skin, Vec3(0, 1.0f, 0), Vec3(0.8f, 0.6f, 0.8f),
                 &figure->transform());
        addShape(world, "Head", "sphere", head, Vec3(0, 1.95f, 0), Vec3(0.6f),
                 &figure->transform());
    }

    for (int i = 0; i < 2; ++i) {
        GameObject* gate = world.createObject("Gate");
        gate->transform().setPosition(Vec3(i ? 2.0f : -2.0f, 2.5f, 24.0f));
        auto* text = gate->addComponent<TextMesh>();
        text->text = i ? "×2" : "+30";
        text->fontSize = 1.6f;
        text->outline = true;
        // The panels are 3.8 wide around x = -2 and x = 2, so they leave a gap of 0.2 between them
        // and stay within the road. The z offset of 0.2 puts each behind its text as seen from the
        // camera. Each has its own material, so the transparent flag set here touches no other
        // shape.
        addShape(world, "Panel", "box",
                 colored(i ? Color(0.2f, 0.45f, 1.0f, 0.6f) : Color(1.0f, 0.25f, 0.25f, 0.6f)),
                 Vec3(0, -0.5f, 0.2f), Vec3(3.8f, 3.0f, 0.1f), &gate->transform())
            ->material()
            ->transparent = true;
    }

    // At 60 particles a second living about 1 s, the number alive climbs towards 60 and levels off
    // after at most 1.2 s, or 72 frames. That is longer than the warm-up, so the early measured
    // frames carry fewer particles.
    GameObject* burst = world.createObject("Burst");
    burst->transform().setPosition(Vec3(0.0f, 3.0f, 8.0f));
    auto* particles = burst->addComponent<ParticleSystem>();
    particles->loop = true;
    particles->rate = 60.0f;
    particles->lifetime = Vec2(0.8f, 1.2f);
    particles->startSpeed = Vec2(2.0f, 4.0f);
    particles->startSize = 0.5f;
    particles->endSize = 0.1f;
    particles->startColor = Color(1.0f, 0.8f, 0.2f, 1.0f);
    particles->endColor = Color(1.0f, 0.2f, 0.1f, 0.0f);
    particles->gravity = Vec3(0.0f, -4.0f, 0.0f);

    buildUi(world);
}

// A headless run leaves totalMs at 0 and device empty, since both need a GL context.
struct DemoRun {
    double cpuMs = 0;    // median engine step: updates, frame building, GL submission
    double totalMs = 0;  // median including the device finishing the frame
    RenderStats stats;
    std::string device;
    bool fromContent = false;
};

// Takes a copy, so the caller's samples keep their order. The list must not be empty. An even
// count gives the upper of the two middle values: with 120 samples, the 61st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the demo for `frames` frames after a warm-up, off-screen or with no GPU at all.
std::optional<DemoRun> runDemo(bool headless, bool gles, int frames,
                               const std::filesystem::path& screenshot, std::string& error) {
    AppOptions appOptions;
    appOptions.consoleLog = false;
    appOptions.dataDir = std::filesystem::temp_directory_path() / "blastline-demo-frame";
    auto app = AppSetup::create(appOptions, error);
    if (!app) return std::nullopt;
    PresentationOptions options;
    options.headless = headless;
    options.window.gles = gles;
    // With vsync on, presenting could wait for the display's refresh and hold up the loop.
    options.window.vsync = false;
    options.screenshot = screenshot;
    // Declared after the app, so it is destroyed first, while the engine it was started on still
    // exists.
    auto presentation = Presentation::start(app->engine(), options, error);
    if (!presentation || !installGameSystems(app->engine(), headless, error)) return std::nullopt;
    // Without a GPU the frames are still built: that is what is measured.
    presentation->renderer().setHeadlessFrames(HeadlessFrames::Build);
    DemoRun run;
    run.fromContent = app->content().hasScene("Demo");
    if (run.fromContent) {
        if (!app->engine().scenes().loadNow("Demo", error)) return std::nullopt;
    } else {
        buildStandIn(app->engine().world());
    }

    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::vector<double> cpuMs, totalMs;
    constexpr int kWarmup = 10;
    // Warm-up frames are run and timed like the others, then dropped from the front of the lists.
    // Exactly `frames` samples remain, and main keeps that at 1 or more, as median() requires.
    for (int i = 0; i < kWarmup + frames; ++i) {
        const auto start = Clock::now();
        app->engine().step(1.0f / 60.0f);
        // Taken before glFinish, so the CPU figure leaves out the wait for the device.
        const auto submitted = Clock::now();
        if (!headless) {
            // Blocks until the device has completed the submitted commands. The total is read
            // before present(), which keeps the buffer swap out of both figures.
            glFinish();
            totalMs.push_back(ms(Clock::now() - start));
            presentation->window()->present();
            glFinish();  // the next frame's CPU time starts with an idle device
        }
        cpuMs.push_back(ms(submitted - start));
    }
    cpuMs.erase(cpuMs.begin(), cpuMs.begin() + kWarmup);
    run.cpuMs = median(cpuMs);
    // Without a GPU totalMs has no samples, so neither the erase nor the median may run on it.
    if (!headless) {
        totalMs.erase(totalMs.begin(), totalMs.begin() + kWarmup);
        run.totalMs = median(totalMs);
        // The string belongs to the GL context and is copied here, while that context is still
        // alive, because main prints it after the presentation is gone.
        run.device = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!presentation->finish(error)) return std::nullopt;
    }
    run.stats = presentation->renderer().stats();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    bool gles = false;
    int frames = 120;
    std::filesystem::path screenshot;
    // An option that takes a value is accepted only if another argument follows it. Text that is
    // not a number reads as 0 and is raised to 1 frame.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--gles"))
            gles = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc)
            screenshot = argv[++i];
    }
    // The last argument 0 keeps a driver already set in the environment. This has to come before
    // the first window is created, because SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);

    std::string error;
    const auto withoutGpu = runDemo(true, false, frames, {}, error);
    // If the first run fails the second is skipped and its error is kept. Checking `drawn` alone
    // is therefore enough below: when it holds a value, so does `withoutGpu`.
    const auto drawn = withoutGpu ? runDemo(false, gles, frames, screenshot, error) : std::nullopt;
    if (!drawn) {
        fmt::print(stderr, "demo_frame: {}\n", error);
        return 1;
    }
    const RenderStats& stats = drawn->stats;
    fmt::print("scene {}: {} mesh instances in {} batches, {} shadow batches\n",
               drawn->fromContent ? "Demo (content)" : "stand-in (code)", stats.meshInstances,
               stats.meshBatches, stats.shadowBatches);
    fmt::print(
        "median over {} frames: {:.3f} ms engine and frame building without a GPU; "
        "{:.2f} ms with GL {} finishing the frame\n",
        frames, withoutGpu->cpuMs, drawn->totalMs, drawn->device);
    // The cpu_ms here is the engine step of the run with GL, submission included, and not the
    // headless median printed above.
    fmt::print("demo_frame cpu_ms={:.3f} draw_calls={}\n", drawn->cpuMs, stats.drawCalls);
    return 0;
}
