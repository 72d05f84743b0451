/*
 * Gathers what the main camera sees into one FrameData and hands it to the render backend.
 * endFrame decides whether a frame is built at all; buildFrame then culls mesh renderers, groups
 * them into instanced batches, and appends lines, texts and particles in that order, with the UI
 * in lists of its own. Batches refer to shared vertex and instance lists by first index and count,
 * so what one batch covers must be appended without a gap. writeScreenshot draws the same frame_
 * again, rebuilding it first if it is stale.
 */
#include "engine/render/renderer.h"

#include "engine/cameras/camera.h"
#include "engine/core/hierarchy_order.h"
#include "engine/image/image_io.h"
#include "engine/input/input.h"
#include "engine/render/environment.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/ui_system.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <tuple>

namespace engine {

// The same FrameData is refilled for every built frame, and clearing a vector keeps its capacity.
// The matrices are not reset, so hasCamera and shadows must go back to false to mark them as not
// filled in.
void FrameData::clear() {
    hasCamera = false;
    shadows = false;
    instances.clear();
    shadowBatches.clear();
    opaqueBatches.clear();
    transparentBatches.clear();
    worldVertices.clear();
    worldBatches.clear();
    uiVertices.clear();
    uiBatches.clear();
}

namespace {

struct BoundingSphere {
    Vec3 centre;
    float radius;
};

// The six planes of a view-projection's clip volume, pointing inwards.
class Frustum {
  public:
    // A clip-space point is inside when -w <= x <= w, and likewise for y and z, so each pair of
    // planes is the fourth row plus and minus one axis row. glm indexes columns first, hence the
    // gathering of rows.
    explicit Frustum(const Mat4& viewProjection) {
        auto row = [&](int i) {
            return Vec4(viewProjection[0][i], viewProjection[1][i], viewProjection[2][i],
                        viewProjection[3][i]);
        };
        const Vec4 w = row(3);
        for (int axis = 0; axis < 3; ++axis) {
            planes_[size_t(axis * 2)] = w + row(axis);
            planes_[size_t(axis * 2 + 1)] = w - row(axis);
        }
        // With a normal of length one, dot(normal, point) + p.w is a distance in world units,
        // which intersects can compare with a radius.
        for (Vec4& p : planes_)
            p /= glm::length(Vec3(p));
    }
    // Rejects a sphere only when it lies wholly behind one plane: at radius 3, a centre 2 units
    // outside stays and one 4 units outside goes. Near a corner an unseen sphere can still pass.
    bool intersects(const BoundingSphere& s) const {
        for (const Vec4& p : planes_)
            if (glm::dot(Vec3(p), s.centre) + p.w < -s.radius) return false;
        return true;
    }

  private:
    std::array<Vec4, 6> planes_;
};

BoundingSphere worldBounds(const Mesh& mesh, const Mat4& model) {
    // The largest axis scale applies to the whole radius, so an unevenly scaled mesh stays
    // covered: radius 0.5 under scale (1, 2, 3) becomes 1.5.
    const float scale = std::max(
        {glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
    return {Vec3(model * Vec4(mesh.boundsCenter(), 1.0f)), mesh.boundsRadius() * scale};
}

struct DrawItem {
    MeshBatch batch;  // the grouping key; instance range unused
    MeshInstance instance;
    float depth;  // along the camera's forward axis
};

// Everything that must be equal for two items to share one instanced draw. Mesh and texture
// compare by address. A shading field added to MeshBatch belongs here too, or items differing in
// it would merge under the first one's value.
auto batchKey(const MeshBatch& b) {
    return std::make_tuple(b.mesh.get(), b.texture.get(), b.unlit, b.transparent, b.receiveShadows);
}

// Groups items with the same key into instanced batches appended to `out`. Back to front sorts
// the instances of a batch, and the batches by their farthest instance, for blending.
void appendBatches(std::vector<DrawItem>& items, bool backToFront, FrameData& frame,
                   std::vector<MeshBatch>& out) {
    // The loop below opens a batch wherever the key differs from the item before, so equal keys
    // must be neighbours. Depth only orders items within a key, and puts the farthest first.
    std::sort(items.begin(), items.end(), [&](const DrawItem& a, const DrawItem& b) {
        const auto ka = batchKey(a.batch), kb = batchKey(b.batch);
        if (ka != kb) return ka < kb;
        return backToFront && a.depth > b.depth;
    });
    const size_t firstBatch = out.size();
    std::vector<float> farthest;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0 || batchKey(items[i].batch) != batchKey(items[i - 1].batch)) {
            MeshBatch batch = items[i].batch;
            batch.firstInstance = uint32_t(frame.instances.size());
            batch.instanceCount = 0;
            out.push_back(std::move(batch));
            farthest.push_back(items[i].depth);
        }
        frame.instances.push_back(items[i].instance);
        ++out.back().instanceCount;
    }
    if (!backToFront) return;
    // Only the batch records move; instances stay put because each record carries its own range.
    // Mesh A at depths 9 and 2 and mesh B at 5 give A, then B, since batches are ordered as
    // wholes.
    std::vector<size_t> order(out.size() - firstBatch);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return farthest[a] > farthest[b]; });
    std::vector<MeshBatch> sorted;
    for (size_t i : order)
        sorted.push_back(std::move(out[firstBatch + i]));
    std::move(sorted.begin(), sorted.end(), out.begin() + std::ptrdiff_t(firstBatch));
}

void copyEnvironment(const Environment& env, FrameData& frame) {
    frame.lightDirection = glm::normalize(env.lightDirection());
    frame.lightColor = env.lightColor * env.lightIntensity;
    frame.ambientColor = env.ambientColor;
    frame.skyTop = env.skyTopColor;
    frame.skyHorizon = env.skyHorizonColor;
    frame.skyBottom = env.skyBottomColor;
    frame.fog = env.fog;
    frame.fogColor = env.fogColor;
    frame.fogStart = env.fogStart;
    // Keeps the fog range from being empty or reversed: start 50 with end 20 gives an end of
    // 50.001.
    frame.fogEnd = std::max(env.fogEnd, env.fogStart + 1e-3f);
    // Zero strength turns off the shadow work as a whole: buildFrame then places no map and
    // collects no casters.
    frame.shadows = env.shadows && env.shadowStrength > 0.0f;
    frame.shadowStrength = std::clamp(env.shadowStrength, 0.0f, 1.0f);
}

// An orthographic light view covering the camera's view out to `distance`, snapped to whole
// texels so shadow edges do not crawl as the camera moves.
void placeShadowMap(const Camera& camera, float distance, FrameData& frame) {
    // The map covers a sphere centred halfway along the view and reaching its far corners. With a
    // 90 degree field of view, aspect 1 and distance 40, halfHeight is 40 and radius is length(40,
    // 40, 20) = 60. Turning the camera leaves the radius, and so the texel size, unchanged.
    const float halfHeight = distance * std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    const Vec3 centre =
        camera.transform().position() + camera.transform().forward() * (distance * 0.5f);
    const float radius =
        glm::length(Vec3(halfHeight * camera.aspect(), halfHeight, distance * 0.5f));
    const Vec3 d = frame.lightDirection;
    // The light view stands at the world origin rather than at the camera, so the texel grid used
    // for snapping stays put as the camera moves. Its up vector must not be parallel to the light,
    // hence kForward for a nearly vertical one.
    const Mat4 lightView = glm::lookAt(Vec3(0.0f), d, std::abs(d.y) > 0.99f ? kForward : kUp);
    const float texel = 2.0f * radius / float(Renderer::kShadowMapSize);
    Vec3 c = Vec3(lightView * Vec4(centre, 1.0f));
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    // Casters well behind the covered sphere (towards the light) still throw shadows into it.
    constexpr float kCasterReach = 100.0f;
    const Mat4 projection = glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                                       c.z - radius - kCasterReach, c.z + radius);
    frame.lightViewProjection = projection * lightView;
    frame.shadowTexelWorld = texel;
}

// Adds a two-triangle ribbon, widened at each end across both the line and the direction to the
// camera. Width 0.2 puts the edges 0.1 to either side. A line without length has no direction and
// adds nothing.
void addLine(const LineRenderer& line, const Vec3& cameraPosition, FrameData& frame) {
    const Vec3 a = line.startPosition, b = line.endPosition;
    const Vec3 along = b - a;
    if (glm::length(along) < 1e-6f) return;
    auto side = [&](const Vec3& at, float width) {
        Vec3 s = glm::cross(along, cameraPosition - at);
        if (glm::length(s) < 1e-6f) s = glm::cross(along, std::abs(along.y) < 0.9f ? kUp : kRight);
        return glm::normalize(s) * (width * 0.5f);
    };
    const Vec3 sa = side(a, line.startWidth), sb = side(b, line.endWidth);
    const SpriteVertex corners[4] = {{a - sa, {0, 0}, line.startColor},
                                     {a + sa, {0, 1}, line.startColor},
                                     {b + sb, {1, 1}, line.endColor},
                                     {b - sb, {1, 0}, line.endColor}};
    for (int i : {0, 1, 2, 0, 2, 3})
        frame.worldVertices.push_back(corners[i]);
}

// One untextured batch over the world vertices added since `firstVertex`, if any.
void closeWorldBatch(FrameData& frame, size_t firstVertex, bool round) {
    if (frame.worldVertices.size() == firstVertex) return;
    SpriteBatch batch;
    batch.round = round;
    batch.firstVertex = uint32_t(firstVertex);
    batch.vertexCount = uint32_t(frame.worldVertices.size() - firstVertex);
    frame.worldBatches.push_back(std::move(batch));
}

// Particles back to front: discs as soft round billboards, paper pieces as flat cards turned by
// their own rotation and lit by how squarely they face the camera. A run of one look is a batch.
void addParticles(ComponentIndex::Range<ParticleSystem> systems, const Camera& camera,
                  FrameData& frame) {
    // Points into the systems' own particle vectors, so it must not outlive this call.
    struct Billboard {
        const Particle* particle;
        const ParticleSystem* system;
        float depth;
    };
    std::vector<Billboard> billboards;
    const Vec3 eye = camera.transform().position(), forward = camera.transform().forward();
    for (const ParticleSystem* system : systems) {
        for (const Particle& p : system->particles())
            billboards.push_back({&p, system, glm::dot(p.position - eye, forward)});
    }
    std::stable_sort(billboards.begin(), billboards.end(),
                     [](const Billboard& a, const Billboard& b) { return a.depth > b.depth; });
    const Vec3 right = camera.transform().right(), up = camera.transform().up();
    size_t first = frame.worldVertices.size();
    bool round = true;
    for (const Billboard& b : billboards) {
        if (b.depth <= camera.nearClip) continue;
        const Particle& p = *b.particle;
        const bool paper = b.system->look == ParticleSystem::Look::Paper;
        // True when the particle's look differs from the current run: paper in a round run, or a
        // disc among cards. Discs, cards, discs in depth order thus give three batches. If the
        // first particle is paper, the run closed here is empty and adds no batch.
        if (paper == round) {
            closeWorldBatch(frame, first, round);
            first = frame.worldVertices.size();
            round = !paper;
        }
        Vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        Color color = p.color;
        if (paper) {
            r = p.rotation * Vec3(p.size * 0.5f, 0.0f, 0.0f);
            u = p.rotation * Vec3(0.0f, p.size * 0.5f * b.system->paperAspect, 0.0f);
            // Either face of the card catches the light; edge-on it darkens as it turns away.
            const Vec3 normal = p.rotation * kForward;
            const float facing = std::abs(glm::dot(normal, glm::normalize(eye - p.position)));
            // Brightness runs from 0.55 edge-on to 1.0 face-on; alpha stays as it is, so turning
            // does not alter the blending.
            color = Color(Vec3(color) * (0.55f + 0.45f * facing), color.a);
        }
        const SpriteVertex corners[4] = {{p.position - r - u, {0, 0}, color},
                                         {p.position - r + u, {0, 1}, color},
                                         {p.position + r + u, {1, 1}, color},
                                         {p.position + r - u, {1, 0}, color}};
        for (int i : {0, 1, 2, 0, 2, 3})
            frame.worldVertices.push_back(corners[i]);
    }
    closeWorldBatch(frame, first, round);
}

// Text standing in the scene, back to front; consecutive texts on one atlas share a batch.
void addTexts(ComponentIndex::Range<TextMesh> texts, const Camera& camera, FrameData& frame) {
    struct Placed {
        const TextMesh* text;
        float depth;
    };
    std::vector<Placed> placed;
    const Vec3 eye = camera.transform().position(), forward = camera.transform().forward();
    for (const TextMesh* text : texts)
        if (!text->vertices().empty())
            placed.push_back({text, glm::dot(text->transform().position() - eye, forward)});
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
    for (const Placed& p : placed) {
        // Asked again although the loop above already did: laying out a later text may have moved
        // the font's atlas on, and then this call rebuilds. The atlas is read afterwards so that
        // image and coordinates match.
        const std::vector<UiVertex>& vertices = p.text->vertices();  // may grow the atlas
        std::shared_ptr<const Image> atlas = p.text->atlas();
        // The last batch can be extended only because its vertices end where the new ones begin.
        // After the lines' batch, which has no image, a new one starts.
        if (frame.worldBatches.empty() || frame.worldBatches.back().image != atlas ||
            frame.worldBatches.back().round) {
            SpriteBatch batch;
            batch.image = std::move(atlas);
            batch.firstVertex = uint32_t(frame.worldVertices.size());
            frame.worldBatches.push_back(std::move(batch));
        }
        const Mat4& model = p.text->transform().localToWorld();
        for (const UiVertex& v : vertices)
            frame.worldVertices.push_back(
                {Vec3(model * Vec4(v.position, 0.0f, 1.0f)), v.uv, v.color});
        frame.worldBatches.back().vertexCount += uint32_t(vertices.size());
    }
}

// Non-empty batches are copied one to one in list order, so overlapping elements keep their
// layering.
void addUi(const UiDrawList& list, FrameData& frame) {
    for (const UiBatch& ui : list.batches) {
        if (ui.vertices.empty()) continue;
        SpriteBatch batch;
        batch.image = ui.image;
        batch.clip = ui.clip;
        batch.firstVertex = uint32_t(frame.uiVertices.size());
        batch.vertexCount = uint32_t(ui.vertices.size());
        for (const UiVertex& v : ui.vertices)
            frame.uiVertices.push_back({Vec3(v.position, 0.0f), v.uv, v.color});
        frame.uiBatches.push_back(std::move(batch));
    }
}

// Meshes count per instance and per pass: 36 indices drawn 10 times add 12 * 10 = 120, and as much
// again if all ten cast shadows.
int countTriangles(const FrameData& frame) {
    size_t triangles = (frame.worldVertices.size() + frame.uiVertices.size()) / 3;
    for (const auto* batches :
         {&frame.shadowBatches, &frame.opaqueBatches, &frame.transparentBatches})
        for (const MeshBatch& batch : *batches)
            triangles += batch.mesh->indices.size() / 3 * batch.instanceCount;
    return int(triangles);
}

}  // namespace

Renderer::Renderer(std::unique_ptr<RenderBackend> backend, HeadlessFrames headlessFrames)
    : backend_(std::move(backend)), headlessFrames_(headlessFrames) {}

std::unique_ptr<Renderer> Renderer::headless(HeadlessFrames frames) {
    return std::make_unique<Renderer>(std::make_unique<NullRenderBackend>(), frames);
}

// With drawing off, the frame is only marked stale, so that writeScreenshot knows to build it.
// drawCalls is stored after buildFrame because that resets stats_.
void Renderer::endFrame() {
    if (!backend_->drawsPictures() && headlessFrames_ == HeadlessFrames::Skip) return;
    if (!drawing_) {
        frameStale_ = true;
        return;
    }
    buildFrame();
    stats_.drawCalls = backend_->draw(frame_);
}

void Renderer::buildFrame() {
    frameStale_ = false;
    FrameData& frame = frame_;
    frame.clear();
    const Input& input = Input::of(engine());
    frame.width = input.screenWidth();
    frame.height = input.screenHeight();
    World& world = engine().world();

    Environment defaults;
    const Environment* env = firstInHierarchy(world.components<Environment>());
    if (!env) env = &defaults;
    copyEnvironment(*env, frame);

    stats_ = {};
    const Camera* camera = Camera::main(world);
    if (camera) {
        frame.hasCamera = true;
        frame.view = camera->viewMatrix();
        frame.projection = camera->projectionMatrix();
        frame.cameraPosition = camera->transform().position();
        const Vec3 forward = camera->transform().forward();
        if (frame.shadows) placeShadowMap(*camera, env->shadowDistance, frame);

        const Frustum view(frame.projection * frame.view);
        // Consulted only behind the frame.shadows test below, as placeShadowMap fills the matrix
        // only then.
        const Frustum shadowVolume(frame.lightViewProjection);
        std::vector<DrawItem> opaque, transparent, casters;
        for (const MeshRenderer* renderer : world.components<MeshRenderer>()) {
            if (!renderer->mesh || !renderer->material()) continue;
            const Mesh& mesh = *renderer->mesh;
            const Material& material = *renderer->material();
            DrawItem item;
            item.instance.model = renderer->transform().localToWorld();
            // Fading an opaque mesh moves it to the blended list, which also ends its shadow. Base
            // alpha 0.8 at opacity 0.5 gives 0.4.
            const bool blended = material.transparent || renderer->opacity < 1.0f;
            item.instance.color = material.baseColor;
            item.instance.color.a *= std::clamp(renderer->opacity, 0.0f, 1.0f);
            item.instance.uvTransform = Vec4(material.textureOffset, material.textureScale);
            item.instance.emission = material.emission;
            const BoundingSphere bounds = worldBounds(mesh, item.instance.model);
            item.depth = glm::dot(bounds.centre - frame.cameraPosition, forward);
            item.batch.mesh = renderer->mesh;
            // Casters are collected before the camera cull, because a mesh out of view can still
            // throw a shadow into it. The item is copied before texture and shading are set, so
            // casters group by mesh alone.
            if (renderer->castShadows && !blended && frame.shadows &&
                shadowVolume.intersects(bounds))
                casters.push_back(item);  // depth pass: only the mesh matters
            if (!view.intersects(bounds)) continue;
            item.batch.texture = material.texture;
            item.batch.unlit = material.unlit;
            item.batch.transparent = blended;
            // Folding in frame.shadows lets renderers that differ only in this flag share a batch
            // while shadows are off.
            item.batch.receiveShadows = renderer->receiveShadows && frame.shadows;
            (blended ? transparent : opaque).push_back(std::move(item));
        }
        appendBatches(casters, false, frame, frame.shadowBatches);
        appendBatches(opaque, false, frame, frame.opaqueBatches);
        appendBatches(transparent, true, frame, frame.transparentBatches);
        stats_.shadowBatches = int(frame.shadowBatches.size());
        stats_.meshBatches = int(frame.opaqueBatches.size() + frame.transparentBatches.size());
        stats_.meshInstances = int(opaque.size() + transparent.size());

        size_t first = frame.worldVertices.size();
        for (const LineRenderer* line : world.components<LineRenderer>())
            addLine(*line, frame.cameraPosition, frame);
        closeWorldBatch(frame, first, false);

        addTexts(world.components<TextMesh>(), *camera, frame);

        addParticles(world.components<ParticleSystem>(), *camera, frame);
    }
    // The UI system's endFrame ran before this one and left this frame's list.
    if (const UiSystem* ui = engine().system<UiSystem>()) addUi(ui->drawList(), frame);
    stats_.triangles = countTriangles(frame);
}

bool Renderer::writeScreenshot(const std::filesystem::path& file, std::string& error) {
    // The picture shows the world as it is now, not as it was when drawing was last skipped.
    if (frameStale_) buildFrame();
    frameStale_ = false;
    backend_->draw(frame_);
    Image image;
    if (!backend_->readPixels(image, error)) return false;
    return writePng(file, image, error);
}

}  // namespace engine
