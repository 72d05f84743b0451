#pragma once

#include "engine/core/engine.h"
#include "engine/render/frame.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

struct RenderStats {
    int drawCalls = 0;      // made by the backend (0 when headless)
    int meshBatches = 0;    // instanced mesh draws of the colour pass, whatever the backend
    int meshInstances = 0;  // mesh renderers drawn in the colour pass
    int shadowBatches = 0;
    int triangles = 0;  // handed to the backend: shadow and colour passes, sprites, UI
};

// Whether a renderer whose backend draws nothing still builds its frames.
enum class HeadlessFrames {
    Skip,   // nothing is built: headless runs
    Build,  // every frame is built, so tests and benches can read what would be drawn
};

// Draws the scene at the end of every frame: the sky, mesh renderers (instanced by mesh, texture
// and shading), line renderers, particles, 3D text, then the user interface on top, as seen by
// Camera::main(world) on a screen of its engine's Input size.
class Renderer : public EngineSystem {
  public:
    explicit Renderer(std::unique_ptr<RenderBackend> backend,
                      HeadlessFrames headlessFrames = HeadlessFrames::Skip);
    // A renderer that draws nothing (headless runs, tests).
    static std::unique_ptr<Renderer> headless(HeadlessFrames frames = HeadlessFrames::Skip);

    void endFrame() override;

    // Swaps the device drawn on (the window's backend goes before its GL context does).
    void setBackend(std::unique_ptr<RenderBackend> backend) { backend_ = std::move(backend); }
    void setHeadlessFrames(HeadlessFrames frames) { headlessFrames_ = frames; }
    // While off, frames are neither built nor drawn; a screenshot builds the frame it writes.
    // For runs nobody watches that only want their last picture.
    void setDrawing(bool drawing) { drawing_ = drawing; }

    // Of the last frame built (all zero while frames are skipped).
    const RenderStats& stats() const { return stats_; }
    const FrameData& lastFrame() const { return frame_; }

    // Draws the last frame again and writes it as a PNG; false with `error` when there is no
    // picture (headless) or the file cannot be written.
    bool writeScreenshot(const std::filesystem::path& file, std::string& error);

    // Shadow map size in texels (square).
    static constexpr int kShadowMapSize = 2048;

  private:
    void buildFrame();

    std::unique_ptr<RenderBackend> backend_;
    HeadlessFrames headlessFrames_;
    bool drawing_ = true;
    bool frameStale_ = false;  // frames went by undrawn since frame_ was built
    FrameData frame_;
    RenderStats stats_;
};

}  // namespace engine
