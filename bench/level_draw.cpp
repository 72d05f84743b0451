// Level t2_l4 (the copy under bench/data) played by its winning input in an off-screen window
// (SDL_VIDEODRIVER=offscreen unless set), drawn through GL at a fixed 1/60 s per frame. Measures
// the CPU the frame costs outside the GL driver: the engine step less the time spent in the GL
// backend's draw (the driver's submission work), with the device idle at each frame's start; and
// per frame the draw calls, the mesh instances of the colour pass and the triangles submitted,
// as the renderer counts them.
//
//   level_draw [--gles] [--frames N]   (at most N frames, default 2400)

#include "game_scene.h"
#include "level_scene.h"

#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The GL backend with the time spent in its draw calls kept.
class TimedBackend : public engine::RenderBackend {
  public:
    explicit TimedBackend(std::unique_ptr<engine::RenderBackend> inner)
        : inner_(std::move(inner)) {}
    int draw(const engine::FrameData& frame) override {
        const auto start = Clock::now();
        const int calls = inner_->draw(frame);
        lastDrawMs_ = msBetween(start, Clock::now());
        return calls;
    }
    bool readPixels(engine::Image& out, std::string& error) override {
        return inner_->readPixels(out, error);
    }
    // Taken by the last frame's draw; 0 once read.
    double takeDrawMs() { return std::exchange(lastDrawMs_, 0.0); }

  private:
    std::unique_ptr<engine::RenderBackend> inner_;
    double lastDrawMs_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    bool gles = false;
    int frameCap = 2400;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--gles"))
            gles = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frameCap = std::max(1, std::atoi(argv[++i]));
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);

    std::string error;
    bench::LevelDirectories dirs("level-draw-bench");
    bench::LevelRun run;
    if (!dirs.prepare(error) || !run.start(dirs, false, error)) {
        fmt::print(stderr, "level_draw: {}\n", error);
        return 1;
    }
    engine::Renderer& renderer = run.presentation->renderer();
    auto gl = engine::GlRenderBackend::create(gles, error);
    if (!gl) {
        fmt::print(stderr, "level_draw: {}\n", error);
        return 1;
    }
    auto timed = std::make_unique<TimedBackend>(std::move(gl));
    TimedBackend* backend = timed.get();
    renderer.setBackend(std::move(timed));

    std::vector<double> cpuMs, drawMs, drawCalls, instances, triangles;
    while (int(cpuMs.size()) < frameCap && !bench::LevelRun::finished()) {
        glFinish();
        const auto start = Clock::now();
        run.engine().step(bench::kFrameSeconds);
        const double stepMs = msBetween(start, Clock::now());
        const double inDriver = backend->takeDrawMs();
        cpuMs.push_back(stepMs - inDriver);
        drawMs.push_back(inDriver);
        const engine::RenderStats& stats = renderer.stats();
        drawCalls.push_back(stats.drawCalls);
        instances.push_back(stats.meshInstances);
        triangles.push_back(stats.triangles);
        run.presentation->window()->present();
    }
    if (!bench::LevelRun::won()) {
        fmt::print(stderr, "level_draw: the level was not won within {} frames\n", frameCap);
        return 1;
    }
    fmt::print("frames={} won=true device=\"{}\"\n", cpuMs.size(),
               reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    fmt::print("in the GL backend's draw: median_ms={:.3f} p99_ms={:.3f}\n",
               bench::percentile(drawMs, 0.5), bench::percentile(drawMs, 0.99));
    fmt::print(
        "per frame (median / p99): draw_calls={:.0f}/{:.0f} instances={:.0f}/{:.0f} "
        "triangles={:.0f}/{:.0f}\n",
        bench::percentile(drawCalls, 0.5), bench::percentile(drawCalls, 0.99),
        bench::percentile(instances, 0.5), bench::percentile(instances, 0.99),
        bench::percentile(triangles, 0.5), bench::percentile(triangles, 0.99));
    fmt::print(
        "level_draw cpu_median_ms={:.3f} cpu_p99_ms={:.3f} draw_calls={:.0f} "
        "instances={:.0f} triangles={:.0f}\n",
        bench::percentile(cpuMs, 0.5), bench::percentile(cpuMs, 0.99),
        bench::percentile(drawCalls, 0.5), bench::percentile(instances, 0.5),
        bench::percentile(triangles, 0.5));
    return 0;
}
