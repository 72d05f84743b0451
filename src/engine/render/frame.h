#pragma once

#include "engine/core/math.h"
#include "engine/image/image.h"
#include "engine/render/mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// Per-instance values of an instanced mesh draw.
struct MeshInstance {
    Mat4 model{1.0f};
    Color color{1.0f};
    Vec4 uvTransform{0.0f, 0.0f, 1.0f, 1.0f};  // offset xy, scale zw
    Color emission{0.0f};
};

// Instances of one mesh drawn with one texture and shading in a single call.
struct MeshBatch {
    std::shared_ptr<const Mesh> mesh;
    std::shared_ptr<const Image> texture;  // null: white
    bool unlit = false;
    bool transparent = false;
    bool receiveShadows = true;
    uint32_t firstInstance = 0;  // into FrameData::instances
    uint32_t instanceCount = 0;
};

// Corner of a camera-facing or screen-space triangle (lines, particles, 3D text, UI).
struct SpriteVertex {
    Vec3 position{0.0f};
    Vec2 uv{0.0f};
    Color color{1.0f};
};

struct SpriteBatch {
    std::shared_ptr<const Image> image;  // null: white
    bool round = false;                  // soft round disc over the uv square (particles)
    Vec4 clip{0.0f, 0.0f, 1e9f, 1e9f};   // pixels, bottom-left origin (UI only)
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// Everything one frame draws, in backend-neutral form. Built by the Renderer, executed by a
// RenderBackend; kept until the next frame so a screenshot can draw it again.
struct FrameData {
    int width = 0;  // pixels
    int height = 0;

    bool hasCamera = false;
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    Vec3 cameraPosition{0.0f};

    // Light and air, copied from the scene's Environment.
    Vec3 lightDirection{0.0f, -1.0f, 0.0f};  // the way the light travels
    Color lightColor{1.0f};
    Color ambientColor{0.5f};
    Color skyTop{0.0f}, skyHorizon{0.0f}, skyBottom{0.0f};
    bool fog = false;
    Color fogColor{0.0f};
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool shadows = false;
    float shadowStrength = 0.0f;
    Mat4 lightViewProjection{1.0f};
    float shadowTexelWorld = 0.0f;  // world units per shadow-map texel

    std::vector<MeshInstance> instances;
    std::vector<MeshBatch> shadowBatches;       // depth pass, opaque casters
    std::vector<MeshBatch> opaqueBatches;       // front to back
    std::vector<MeshBatch> transparentBatches;  // back to front, instances too
    std::vector<SpriteVertex> worldVertices;    // lines, particles, 3D text (world space)
    std::vector<SpriteBatch> worldBatches;      // blended after the transparent meshes
    std::vector<SpriteVertex> uiVertices;       // screen pixels, z = 0
    std::vector<SpriteBatch> uiBatches;         // back to front, over everything

    void clear();
};

// Executes frames on some device. The null backend (headless runs) draws nothing.
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    // Draws the frame into the current target; returns the number of draw calls made.
    virtual int draw(const FrameData& frame) = 0;
    // The pixels last drawn (RGBA, top row first); false with `error` when there are none.
    virtual bool readPixels(Image& out, std::string& error) = 0;
    // False for a backend that draws nothing, which frames need not be built for.
    virtual bool drawsPictures() const { return true; }
};

class NullRenderBackend : public RenderBackend {
  public:
    int draw(const FrameData&) override { return 0; }
    bool drawsPictures() const override { return false; }
    bool readPixels(Image&, std::string& error) override {
        error = "nothing is drawn without a window (headless run)";
        return false;
    }
};

}  // namespace engine
