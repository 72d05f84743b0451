#pragma once

#include "engine/render/frame.h"

#include <memory>
#include <string>

namespace engine {

// Draws frames with OpenGL 3.3 core or OpenGL ES 3.0 into the current context's default
// framebuffer. Meshes and pictures are uploaded on first use and dropped once their owners go.
class GlRenderBackend : public RenderBackend {
  public:
    // Needs a current context of the given kind; null with `error` when shaders do not build.
    static std::unique_ptr<GlRenderBackend> create(bool gles, std::string& error);
    ~GlRenderBackend() override;

    int draw(const FrameData& frame) override;
    bool readPixels(Image& out, std::string& error) override;

  private:
    struct State;
    explicit GlRenderBackend(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace engine
