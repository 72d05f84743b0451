/*
 * Checks rendering in stages: camera projection, mesh and material loading, the batches a frame is
 * built from, and finally pixels drawn through an off-screen GL context. The batching tests run a
 * headless renderer, step the engine once and read the counts and instance data of the last frame,
 * so they need no GPU. The drawing tests start a full presentation, run a few frames, and look up
 * colours in the saved screenshot at places worked out from the camera. The helpers at the top
 * build the objects these scenes share.
 */
#include "engine/app/window.h"
#include "engine/cameras/camera.h"
#include "engine/core/engine.h"
#include "engine/image/image_io.h"
#include "engine/input/input.h"
#include "engine/render/environment.h"
#include "engine/render/line_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "offscreen_video.h"
#include "temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Every call makes a new material. Tests that need several renderers to share one must keep the
// pointer and pass it on.
std::shared_ptr<Material> plain(Color color) {
    auto m = std::make_shared<Material>();
    m->baseColor = color;
    return m;
}

// Returns the renderer so that callers can recolour, fade or disable it; the object itself is
// reached through gameObject(). The shape must be a name Mesh::primitive() knows, since for others
// it returns null.
MeshRenderer* addShape(World& world, const char* shape, const std::shared_ptr<Material>& material,
                       Vec3 position, Vec3 scale = Vec3(1.0f)) {
    GameObject* go = world.createObject(shape);
    go->transform().setPosition(position);
    go->transform().setLocalScale(scale);
    auto* r = go->addComponent<MeshRenderer>();
    r->mesh = Mesh::primitive(shape);
    r->setMaterial(material);
    return r;
}

// The tag is what makes Camera::main() choose this camera over untagged ones. Angles are in
// degrees, and the field of view keeps its default.
Camera* addCamera(World& world, Vec3 position, Vec3 euler) {
    GameObject* go = world.createObject("Main Camera");
    go->setTag("MainCamera");
    go->transform().setPosition(position);
    go->transform().setEulerAngles(euler);
    return go->addComponent<Camera>();
}

// --- camera projection ------------------------------------------------------------------------

TEST(CameraProjection, KnownPointsAtSeveralScreenSizes) {
    Engine e;
    // The camera takes the screen size for its projection from the engine's Input, so this system
    // has to exist before any point is projected.
    Input* input = e.addSystem(std::make_unique<Input>());
    // Turned 90° about Y the camera looks along +X and its right is -Z.
    Camera* camera = addCamera(e.world(), Vec3(1, 2, 3), Vec3(0, 90, 0));
    const Vec3 eye(1, 2, 3), ahead(10, 0, 0), right(0, 0, -1), up(0, 1, 0);
    // Tall and wide sizes are both tried because the field of view is vertical: the top edge must
    // stay at the same angle while the width follows the aspect ratio.
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}, std::pair{960, 540}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        input->setScreenSize(w, h);
        const Vec2 centre(w / 2.0f, h / 2.0f);

        const Vec3 middle = camera->worldToScreenPoint(eye + ahead);
        EXPECT_NEAR(middle.x, centre.x, 1e-3);
        EXPECT_NEAR(middle.y, centre.y, 1e-3);
        // The third coordinate is the distance along the view direction: 10 for this point, and
        // negative for one behind the camera, as checked below.
        EXPECT_NEAR(middle.z, 10.0f, 1e-4);
        EXPECT_GT(camera->worldToScreenPoint(eye + ahead + right).x, centre.x + 1);
        EXPECT_LT(camera->worldToScreenPoint(eye + ahead - right).x, centre.x - 1);
        EXPECT_GT(camera->worldToScreenPoint(eye + ahead + up).y, centre.y + 1);
        EXPECT_LT(camera->worldToScreenPoint(eye - ahead).z, 0.0f);

        // A point at the top edge of the vertical field of view lands on the top edge.
        const float edge = 10.0f * std::tan(glm::radians(camera->fieldOfView / 2));
        // Screen y counts up from the bottom, so the top edge is at h and not at 0. Image rows run
        // the other way, which the drawing tests have to convert.
        EXPECT_NEAR(camera->worldToScreenPoint(eye + ahead + up * edge).y, float(h), 1e-2);

        // The ray through a projected point passes through the point.
        const Vec3 p = eye + ahead + right * 2.0f + up * 1.5f;
        const Ray ray = camera->screenPointToRay(Vec2(camera->worldToScreenPoint(p)));
        // The ray's direction has unit length, so the dot product is the distance along the ray to
        // the point nearest p. Projecting p and turning it back into a ray must therefore end at p
        // itself.
        const Vec3 closest = ray.point(glm::dot(p - ray.origin, ray.direction));
        EXPECT_LT(glm::length(closest - p), 1e-3f);
        EXPECT_NEAR(glm::dot(ray.direction, glm::normalize(ahead)), 1.0f, 0.2f);
    }
}

TEST(CameraProjection, SeesSpheresThatReachIntoTheView) {
    Engine e;
    Camera* camera = addCamera(e.world(), Vec3(1, 2, 3), Vec3(0, 90, 0));  // looks along +X
    e.addSystem(std::make_unique<Input>())->setScreenSize(540, 960);
    const Vec3 eye(1, 2, 3), forward(1, 0, 0), up(0, 1, 0);
    // Half the view's height at distance 10; the width is 540/960 of it.
    const float top = 10.0f * std::tan(glm::radians(camera->fieldOfView / 2));
    // Sideways is Z, because the camera looks along +X. With a 60° field, top is about 5.77 and
    // this offset about 3.25.
    const Vec3 side(0, 0, top * 540.0f / 960.0f);  // to the left or right edge
    struct Case {
        const char* name;
        Vec3 centre;
        float radius;
        bool seen;
    };
    // Edge cases are measured square to the slanted side of the view. A centre 0.5 above the edge
    // is 0.5·cos 30° = 0.43 from the top plane, so radius 0.4 misses and 0.6 reaches in. The
    // sphere centred 0.5 behind the camera with radius 1 extends 0.5 in front of it. The last one
    // begins 1000.5 ahead, past the default far plane.
    const Case cases[] = {
        {"ahead", eye + 10.0f * forward, 0.1f, true},
        {"behind", eye - 10.0f * forward, 1.0f, false},
        {"behind, reaching past the near plane", eye - 0.5f * forward, 1.0f, true},
        {"above the top edge", eye + 10.0f * forward + (top + 0.5f) * up, 0.4f, false},
        {"above the top edge, reaching over it", eye + 10.0f * forward + (top + 0.5f) * up, 0.6f,
         true},
        {"beside the side edge", eye + 10.0f * forward + side * 1.2f, 0.5f, false},
        {"beside the other side edge", eye + 10.0f * forward - side * 1.2f, 0.5f, false},
        {"inside the side edge", eye + 10.0f * forward + side * 0.9f, 0.0f, true},
        {"past the far plane", eye + 1001.0f * forward, 0.5f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera->sees(c.centre, c.radius), c.seen) << c.name;
}

TEST(CameraProjection, MainCameraPrefersTheTaggedOne) {
    Engine e;
    auto* first = e.world().createObject("a")->addComponent<Camera>();
    EXPECT_EQ(Camera::main(e.world()), first);
    Camera* tagged = addCamera(e.world(), Vec3(0), Vec3(0));
    EXPECT_EQ(Camera::main(e.world()), tagged);
    // A disabled camera no longer counts, tagged or not, so the untagged one takes over again.
    tagged->setEnabled(false);
    EXPECT_EQ(Camera::main(e.world()), first);
}

// --- meshes -----------------------------------------------------------------------------------

// Every triangle of a closed convex shape must face away from its centre, or culling eats it.
TEST(Meshes, PrimitivesFaceOutwardsWithUnitNormals) {
    for (const char* name : {"box", "sphere", "capsule", "cylinder", "cone", "plane", "quad"}) {
        SCOPED_TRACE(name);
        auto mesh = Mesh::primitive(name);
        ASSERT_TRUE(mesh);
        ASSERT_FALSE(mesh->indices.empty());
        ASSERT_EQ(mesh->indices.size() % 3, 0u);
        const Vec3 centre = mesh->boundsCenter();
        for (size_t i = 0; i < mesh->indices.size(); i += 3) {
            const Vec3 a = mesh->vertices[mesh->indices[i]].position;
            const Vec3 b = mesh->vertices[mesh->indices[i + 1]].position;
            const Vec3 c = mesh->vertices[mesh->indices[i + 2]].position;
            const Vec3 face = glm::cross(b - a, c - a);
            // Triangles at a pole can have two corners in the same place. Their cross product is
            // almost zero and has no usable direction.
            if (glm::length(face) < 1e-7f) continue;  // collapsed at a pole
            // Flat shapes have no inside, so their expected side is fixed: up for the plane, -Z
            // for the quad. For the others the direction from the centre of the bounds to the
            // triangle's middle serves, which holds only because they are convex.
            const Vec3 outward = std::string(name) == "plane"  ? Vec3(0, 1, 0)
                                 : std::string(name) == "quad" ? Vec3(0, 0, -1)
                                                               : (a + b + c) / 3.0f - centre;
            ASSERT_GT(glm::dot(face, outward), 0.0f) << "triangle " << i / 3;
        }
        for (const MeshVertex& v : mesh->vertices)
            ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4);
    }
    // The radius belongs to a sphere around the bounding box, not the shape: a box of side 1 has
    // half-diagonal √3/2 = 0.866, while the ball itself reaches only 0.5.
    EXPECT_NEAR(Mesh::primitive("sphere")->boundsRadius(), std::sqrt(3.0f) / 2, 1e-3);
    EXPECT_FLOAT_EQ(Mesh::primitive("capsule")->boundsMax.y, 1.0f);
    EXPECT_FALSE(Mesh::primitive("teapot"));
}

// A one-triangle glTF: right-handed, counter-clockwise seen from +Z (its front).
std::string triangleGltf(const std::string& extra = "") {
    // Positions (0,0,0) (1,0,0) (0,1,0), base64 of 36 bytes of little-endian floats.
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0, "translation": [0, 0, 2]}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0.25, 1]}}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}])" +
           extra + "}";
}

TEST(Meshes, GltfIsMirroredIntoTheLeftHandedFrame) {
    TempDir dir;
    std::string error;
    auto mesh = Mesh::load(dir.write("tri.gltf", triangleGltf()), error);
    ASSERT_TRUE(mesh) << error;
    ASSERT_EQ(mesh->vertices.size(), 3u);
    ASSERT_EQ(mesh->indices.size(), 3u);
    // glTF's +X is our -X; the node's translation applies.
    EXPECT_EQ(mesh->vertices[1].position, Vec3(-1, 0, 2));
    EXPECT_FLOAT_EQ(mesh->boundsMin.x, -1.0f);
    // The material's base colour ends up in the vertex colours, as the mesh has no material of its
    // own to carry it.
    EXPECT_EQ(mesh->vertices[0].color, Color(1, 0.5f, 0.25f, 1));
    // The front still faces +Z (towards glTF's viewer), and the made-up normals agree.
    const auto& v = mesh->vertices;
    const auto& i = mesh->indices;
    // Negating x alone would turn the triangle round: from (0,0), (-1,0), (0,1) in file order the
    // cross product has z = -1. The loader must also reverse the index order to keep the front at
    // +Z.
    const Vec3 face =
        glm::cross(v[i[1]].position - v[i[0]].position, v[i[2]].position - v[i[0]].position);
    EXPECT_GT(face.z, 0.0f);
    // The file has no normals, so the loader derives them from the triangles. They must agree with
    // the reversed order, or the lighting would treat the front as the back.
    EXPECT_GT(v[0].normal.z, 0.99f);

    EXPECT_FALSE(Mesh::load(dir.path() / "missing.gltf", error));
    EXPECT_NE(error.find("missing.gltf"), std::string::npos) << error;
    // A well-formed glTF without geometry is an error, not an empty mesh.
    EXPECT_FALSE(Mesh::load(dir.write("bad.gltf", "{\"asset\": {\"version\": \"2.0\"}}"), error));
    EXPECT_NE(error.find("bad.gltf: no triangles"), std::string::npos) << error;
}

TEST(ImageFiles, AFailedPngWriteIsReportedAndLeavesNoFile) {
    Image picture;
    picture.width = 2;
    picture.height = 1;
    picture.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    TempDir dir;
    struct Case {
        std::filesystem::path file;
        const char* reason;
    };
    // Two stages fail here. On Linux /dev/full can be opened but refuses every write with "No
    // space left on device", while the second path cannot be opened because its directory does not
    // exist.
    const Case cases[] = {
        {"/dev/full", "/dev/full: cannot write PNG: No space left on device"},
        {dir.path() / "missing" / "shot.png", "cannot open for writing: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        EXPECT_FALSE(writePng(c.file, picture, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Clearing up after a failed write must not remove something that is not a regular file, such
    // as this device.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// --- materials --------------------------------------------------------------------------------

TEST(Materials, LoadsEveryKeyAndResolvesTheTextureBesideIt) {
    TempDir dir;
    Image picture;
    picture.width = 2;
    picture.height = 1;
    picture.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    std::string error;
    ASSERT_TRUE(writePng(dir.path() / "stripes.png", picture, error)) << error;
    // The texture is given by bare file name, so it can only be found relative to the material
    // file. The material's name is that file's name without its extension.
    auto m = Material::load(dir.write("road.json", R"({
        // comments are fine
        "baseColor": "#ff8000", "texture": "stripes.png", "textureOffset": [0.25, 0],
        "textureScale": [2, 4], "emission": [0.1, 0.2, 0.3], "unlit": true, "transparent": true})"),
                            error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->name, "road");
    // The hex digits 80 are 128 out of 255, about 0.502.
    EXPECT_NEAR(m->baseColor.g, 128 / 255.0f, 1e-3);
    ASSERT_TRUE(m->texture);
    EXPECT_EQ(m->texture->width, 2);
    // Each pixel takes four bytes, so the second starts at index 4 and its blue is at 6.
    EXPECT_EQ(m->texture->rgba[6], 255);  // second pixel blue
    EXPECT_EQ(m->textureOffset, Vec2(0.25f, 0));
    EXPECT_EQ(m->textureScale, Vec2(2, 4));
    EXPECT_NEAR(m->emission.b, 0.3f, 1e-6);
    EXPECT_TRUE(m->unlit);
    EXPECT_TRUE(m->transparent);
}

// Each message must give the file, the JSON path of the key and the reason. Unknown keys are
// refused and not skipped, so a misspelt "baseColour" cannot silently leave the default in place.
TEST(Materials, BrokenFilesNameFileKeyAndReason) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {R"({"baseColour": [1, 0, 0]})", "/baseColour: unknown key"},
        {R"({"baseColor": "red"})", "/baseColor: "},
        {R"({"unlit": 1})", "/unlit: expected boolean, got integer"},
        {R"({"texture": "nothere.png"})", "/texture: "},
        {R"([1, 2])", "expected object, got array"},
        {R"({"baseColor": [1, 0, 0],)", "parse error"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(Material::load(dir.write("m.json", text), error));
        EXPECT_NE(error.find("m.json"), std::string::npos) << error;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

TEST(Materials, EveryMaterialInTheContentLoads) {
    int count = 0;
    // Failures do not stop the loop, so one run lists every broken material.
    for (const auto& entry :
         fs::directory_iterator(fs::path(BLASTLINE_DEFAULT_CONTENT) / "materials")) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        EXPECT_TRUE(Material::load(entry.path(), error)) << error;
        ++count;
    }
    // An empty directory or one without .json files would otherwise pass without having loaded
    // anything.
    EXPECT_GT(count, 0);
}

// --- mesh renderer ----------------------------------------------------------------------------

TEST(MeshRendererMaterial, ColourAndOffsetChangeOnlyThatRendererAndItsCopiesKeepTheirOwn) {
    Engine e;
    auto shared = plain(Color(1, 1, 1, 1));
    MeshRenderer* a = addShape(e.world(), "box", shared, Vec3(0));
    MeshRenderer* b = addShape(e.world(), "box", shared, Vec3(0));
    // The first change gives `a` a private copy of the shared material. Writing to the shared one
    // would recolour `b` and every other renderer that uses it.
    a->setColor(Color(1, 0, 0, 1));
    a->setTextureOffset(Vec2(0.24f, -0.5f));
    EXPECT_EQ(a->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(a->textureOffset(), Vec2(0.24f, -0.5f));
    EXPECT_EQ(b->color(), Color(1, 1, 1, 1));
    EXPECT_EQ(shared->baseColor, Color(1, 1, 1, 1));
    EXPECT_EQ(b->material(), shared);

    GameObject* copy = e.world().instantiate(a->gameObject());
    auto* c = copy->getComponent<MeshRenderer>();
    // Instantiating copies the values but must not share the private material, or the green set on
    // the copy below would appear on the original too.
    EXPECT_NE(c->material(), a->material());
    c->setColor(Color(0, 1, 0, 1));
    EXPECT_EQ(a->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(c->textureOffset(), Vec2(0.24f, -0.5f));

    // Swapping in a shared material drops the private copy; the next change copies that one.
    auto hit = plain(Color(1, 1, 0, 1));
    a->setMaterial(hit);
    EXPECT_EQ(a->material(), hit);
    a->setColor(Color(0, 0, 1, 1));
    EXPECT_EQ(hit->baseColor, Color(1, 1, 0, 1));
}

// --- frame building (no GPU) ------------------------------------------------------------------

// A renderer with nothing to draw on builds no frames unless asked to.
TEST(RenderBatching, HeadlessFramesAreBuiltOnlyWhenAskedFor) {
    Engine e;
    Renderer* renderer = e.addSystem(Renderer::headless());
    addCamera(e.world(), Vec3(0, 20, -30), Vec3(30, 0, 0));
    addShape(e.world(), "sphere", plain(Color(1)), Vec3(0), Vec3(1));
    e.step(1.0f / 60);
    EXPECT_EQ(renderer->stats().meshInstances, 0);
    EXPECT_TRUE(renderer->lastFrame().instances.empty());
    EXPECT_FALSE(renderer->lastFrame().hasCamera);

    // Frame building can be switched on while the engine is running; the next step then fills both
    // the statistics and lastFrame().
    renderer->setHeadlessFrames(HeadlessFrames::Build);
    e.step(1.0f / 60);
    EXPECT_EQ(renderer->stats().meshInstances, 1);
    EXPECT_TRUE(renderer->lastFrame().hasCamera);
    EXPECT_GT(renderer->stats().triangles, 0);
}

// Paper pieces are flat cards turned by their own rotation, drawn solid (no disc) and lit by how
// squarely they face the camera; discs behind and in front of them keep batches of their own,
// back to front.
TEST(RenderBatching, PaperParticlesAreTurnedCardsBetweenDiscs) {
    Engine e;
    Renderer* renderer = e.addSystem(Renderer::headless(HeadlessFrames::Build));
    addCamera(e.world(), Vec3(0), Vec3(0));  // looking along +Z
    auto emitter = [&](ParticleSystem::Look look, Vec3 at, int count) {
        GameObject* go = e.world().createObject("Effect");
        go->transform().setPosition(at);
        auto* particles = go->addComponent<ParticleSystem>();
        // Automatic play is off, speed is zero and the lifetime is far longer than the test, so
        // exactly `count` particles exist and stay at the emitter's position.
        particles->playOnEnable = false;
        particles->look = look;
        particles->startSpeed = Vec2(0.0f);
        particles->lifetime = Vec2(100.0f);
        particles->startSize = particles->endSize = 1.0f;
        particles->startColor = particles->endColor = Color(1, 0, 0, 1);
        particles->paperAspect = 0.5f;
        particles->emit(count);
        return particles;
    };
    emitter(ParticleSystem::Look::Disc, Vec3(0, 0, 9), 1);
    const ParticleSystem* paper = emitter(ParticleSystem::Look::Paper, Vec3(0, 0, 7), 40);
    emitter(ParticleSystem::Look::Disc, Vec3(0, 0, 5), 1);
    e.step(1.0f / 60);

    const FrameData& frame = renderer->lastFrame();
    // The two discs look alike but cannot be merged into one batch: the paper lies between them,
    // and blending needs the farthest drawn first. From z = 9 to 5 that gives disc, paper, disc.
    ASSERT_EQ(frame.worldBatches.size(), 3u);
    EXPECT_TRUE(frame.worldBatches[0].round);
    EXPECT_FALSE(frame.worldBatches[1].round);
    EXPECT_TRUE(frame.worldBatches[2].round);
    // A card is two triangles of three vertices each with no index buffer, so 40 cards take 240
    // vertices.
    ASSERT_EQ(frame.worldBatches[1].vertexCount, 6u * 40u);
    float darkest = 1.0f, brightest = 0.0f;
    for (size_t i = 0; i < 40; ++i) {
        // Card i starts 6·i vertices into the batch, in the same order as particles(). The size is
        // 1 and the aspect 0.5, so before turning a card is 1 wide and 0.5 high.
        const SpriteVertex* card = &frame.worldVertices[frame.worldBatches[1].firstVertex + 6 * i];
        const Quat rotation = paper->particles()[i].rotation;
        // Corners 0, 1 and 5 (the fourth corner): the card's height and width in its own plane.
        EXPECT_NEAR(glm::length(card[1].position - card[0].position - rotation * Vec3(0, 0.5f, 0)),
                    0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(card[5].position - card[0].position - rotation * Vec3(1, 0, 0)),
                    0.0f, 1e-4f);
        // The particles are pure red at 1, so the red left in a vertex is the shading factor
        // itself.
        darkest = std::min(darkest, card[0].color.r);
        brightest = std::max(brightest, card[0].color.r);
        EXPECT_EQ(card[0].color.a, 1.0f);
    }
    // Forty random turns: some nearly face the camera, some are nearly edge-on.
    EXPECT_GT(brightest, 0.95f);
    EXPECT_LT(darkest, 0.7f);
    // The shading never falls below 0.55, so a card seen edge-on stays visible.
    EXPECT_GE(darkest, 0.55f - 1e-4f);
}

TEST(RenderBatching, RepeatedMeshesShareOneInstancedBatchWhateverTheirColours) {
    Engine e;
    Renderer* renderer = e.addSystem(Renderer::headless(HeadlessFrames::Build));
    addCamera(e.world(), Vec3(0, 20, -30), Vec3(30, 0, 0));
    auto bombs = plain(Color(0.1f, 0.1f, 0.1f, 1));
    for (int i = 0; i < 400; ++i) {
        MeshRenderer* r = addShape(e.world(), "sphere", bombs,
                                   Vec3(float(i % 20) - 10, float(i / 20) * 0.5f, 0), Vec3(0.5f));
        // A new colour gives the renderer its own material, yet it must still join the common
        // batch: colour is stored per instance, and the copy has the same texture and shading
        // settings. Otherwise these 134 spheres would each need a batch.
        if (i % 3 == 0) r->setColor(Color(float(i) / 400, 0.5f, 0.2f, 1));  // private copies
    }
    e.step(1.0f / 60);
    EXPECT_EQ(renderer->stats().meshInstances, 400);
    EXPECT_EQ(renderer->stats().meshBatches, 1);
    EXPECT_EQ(renderer->stats().shadowBatches, 1);

    // A texture, a shading switch or another mesh makes a batch of its own.
    auto textured = plain(Color(1));
    textured->texture = std::make_shared<Image>(Image{1, 1, {255, 255, 255, 255}});
    auto glass = plain(Color(1, 1, 1, 0.5f));
    glass->transparent = true;
    addShape(e.world(), "sphere", textured, Vec3(0, 0, 5));
    addShape(e.world(), "sphere", glass, Vec3(1, 0, 5));
    addShape(e.world(), "box", bombs, Vec3(2, 0, 5));
    // Hidden, disabled and behind-the-camera renderers are not drawn.
    addShape(e.world(), "box", bombs, Vec3(0, 0, 5))->gameObject().setActive(false);
    addShape(e.world(), "box", bombs, Vec3(0, 0, 5))->setEnabled(false);
    addShape(e.world(), "box", bombs, Vec3(0, 20, -60));
    e.step(1.0f / 60);
    // The 400 spheres plus the three shapes just added; the hidden, the disabled and the one
    // behind the camera leave no trace in the count.
    EXPECT_EQ(renderer->stats().meshInstances, 403);
    // Plain spheres, textured sphere, glass sphere and box. Only the glass one is in the
    // transparent list.
    EXPECT_EQ(renderer->stats().meshBatches, 4);
    const FrameData& frame = renderer->lastFrame();
    ASSERT_EQ(frame.transparentBatches.size(), 1u);
    EXPECT_EQ(frame.transparentBatches[0].instanceCount, 1u);
    // Instances carry their renderer's own colour.
    const MeshBatch& spheres =
        frame.opaqueBatches[0].mesh == Mesh::primitive("sphere") && !frame.opaqueBatches[0].texture
            ? frame.opaqueBatches[0]
            : frame.opaqueBatches[1];
    // A green of 0.5 marks the recoloured spheres, since the shared material has 0.1. They are the
    // multiples of 3 from 0 to 399, which makes 133 + 1 = 134.
    int tinted = 0;
    for (uint32_t i = 0; i < spheres.instanceCount; ++i)
        tinted += frame.instances[spheres.firstInstance + i].color.g == 0.5f;
    EXPECT_EQ(tinted, 134);
}

TEST(RenderBatching, TransparentInstancesAreSortedBackToFront) {
    Engine e;
    Renderer* renderer = e.addSystem(Renderer::headless(HeadlessFrames::Build));
    addCamera(e.world(), Vec3(0), Vec3(0));
    auto glass = plain(Color(1, 1, 1, 0.5f));
    glass->transparent = true;
    // Created in mixed order, so the expected 20, 10, 5 can only come from sorting. All three
    // share one batch, which means the instances inside a batch have to be ordered too.
    for (float z : {5.0f, 20.0f, 10.0f})
        addShape(e.world(), "sphere", glass, Vec3(0, 0, z));
    e.step(1.0f / 60);
    const FrameData& frame = renderer->lastFrame();
    ASSERT_EQ(frame.transparentBatches.size(), 1u);
    // The fourth column of a model matrix holds the translation, so its z is the distance from
    // this camera at the origin.
    std::vector<float> order;
    for (uint32_t i = 0; i < 3; ++i)
        order.push_back(frame.instances[frame.transparentBatches[0].firstInstance + i].model[3].z);
    EXPECT_EQ(order, (std::vector<float>{20, 10, 5}));
}

TEST(RenderBatching, AFadedRendererIsBlendedAtItsOpacityAndCastsNoShadow) {
    Engine e;
    Renderer* renderer = e.addSystem(Renderer::headless(HeadlessFrames::Build));
    addCamera(e.world(), Vec3(0, 20, -30), Vec3(30, 0, 0));
    auto bombs = plain(Color(0.1f, 0.1f, 0.1f, 1));
    addShape(e.world(), "sphere", bombs, Vec3(0, 0, 0));
    MeshRenderer* faded = addShape(e.world(), "sphere", bombs, Vec3(2, 0, 0));
    // Opacity belongs to the renderer, so this sphere moves to the blended list although its
    // material is opaque and is still used by the other one. Its alpha becomes 1 · 0.25.
    faded->opacity = 0.25f;
    e.step(1.0f / 60);
    const FrameData& frame = renderer->lastFrame();
    ASSERT_EQ(frame.opaqueBatches.size(), 1u);
    ASSERT_EQ(frame.transparentBatches.size(), 1u);
    EXPECT_FLOAT_EQ(frame.instances[frame.transparentBatches[0].firstInstance].color.a, 0.25f);
    EXPECT_EQ(frame.shadowBatches.size(), 1u);
    EXPECT_EQ(frame.shadowBatches[0].instanceCount, 1u);
    EXPECT_EQ(bombs->transparent, false);  // the shared material is left alone

    faded->opacity = 1.0f;
    e.step(1.0f / 60);
    EXPECT_EQ(renderer->lastFrame().transparentBatches.size(), 0u);
    // Back at full opacity the sphere returns to the opaque list and casts a shadow again, beside
    // the other one.
    EXPECT_EQ(renderer->lastFrame().shadowBatches[0].instanceCount, 2u);
}

// --- drawing through an off-screen GL context -------------------------------------------------

struct Pixel {
    // Plain ints and not bytes, so that failure messages print numbers instead of characters.
    int r, g, b;
};

// Rows are stored top first with four bytes per pixel; alpha is dropped. The index goes straight
// into the buffer, so x and y must lie within the image. At width 540, x = 2 and y = 1 start at
// byte (540 + 2)·4 = 2168.
Pixel at(const Image& image, int x, int yFromTop) {
    const uint8_t* p = &image.rgba[(size_t(yFromTop) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

// A window through the offscreen driver.
class OffscreenDrawing : public ::testing::TestWithParam<bool> {
  protected:
    // The offscreen driver is chosen before Presentation::start() opens the window. The parameter
    // picks OpenGL ES or desktop GL. The fatal check at the end keeps the test body from running
    // without a presentation.
    void SetUp() override {
        useOffscreenVideo();
        PresentationOptions options;
        options.window.gles = GetParam();
        options.window.vsync = false;
        options.screenshot = dir.path() / "shot.png";
        std::string error;
        presentation = Presentation::start(engine, options, error);
        ASSERT_TRUE(presentation) << error;
    }

    // The picture is on disk only after finish(), so call this once, when the frames have been
    // run. If loading fails, the failure is recorded and an empty image is returned.
    Image screenshot() {
        std::string error;
        EXPECT_TRUE(presentation->finish(error)) << error;
        auto image = loadImage(dir.path() / "shot.png", error);
        EXPECT_TRUE(image) << error;
        return image ? *image : Image{};
    }

    TempDir dir;
    Engine engine;
    // Declared last so that it is destroyed first, while the engine it was started on and the
    // directory for its screenshot still exist.
    std::unique_ptr<Presentation> presentation;
};

TEST_P(OffscreenDrawing, RedBoxBeforeTheSkyWithABeamAcrossIt) {
    World& world = engine.world();
    world.createObject("Environment")->addComponent<Environment>();
    addCamera(world, Vec3(0), Vec3(0));
    addShape(world, "box", plain(Color(0.9f, 0.1f, 0.1f, 1)), Vec3(0, 0, 5), Vec3(1.5f));
    auto* beam = world.createObject("Beam")->addComponent<LineRenderer>();
    beam->setPosition(0, Vec3(-5, -2, 5));
    beam->setPosition(1, Vec3(5, -2, 5));
    beam->startWidth = beam->endWidth = 0.3f;
    beam->startColor = beam->endColor = Color(0, 1, 0, 1);
    // One still, long-lived yellow particle above the box.
    GameObject* spark = world.createObject("Spark");
    spark->transform().setPosition(Vec3(0, 1.7f, 5));
    auto* particles = spark->addComponent<ParticleSystem>();
    particles->playOnEnable = false;
    particles->startSpeed = Vec2(0.0f);
    particles->lifetime = Vec2(100.0f);
    particles->startSize = particles->endSize = 0.8f;
    particles->startColor = particles->endColor = Color(1, 0.9f, 0, 1);
    particles->emit(1);
    presentation->run(3);

    const Image image = screenshot();
    ASSERT_EQ(image.width, Input::of(engine).screenWidth());
    ASSERT_EQ(image.height, Input::of(engine).screenHeight());
    const int w = image.width, h = image.height;
    const Pixel centre = at(image, w / 2, h / 2);
    EXPECT_GT(centre.r, 120);
    EXPECT_LT(centre.g, 60);
    EXPECT_LT(centre.b, 60);
    // Sky above the horizon in the top corners: bluish and bright.
    for (Pixel corner : {at(image, 2, 2), at(image, w - 3, 2)}) {
        EXPECT_GT(corner.b, corner.r);
        EXPECT_GT(corner.b, 150);
    }
    // The beam crosses the lower half at y = -2, 5 ahead: 0.4 of the half-height below centre.
    const int beamRow = h / 2 + int(0.5f * h * 2.0f / (5.0f * std::tan(glm::radians(30.0f))));
    const Pixel beamPixel = at(image, w / 2, beamRow);
    EXPECT_GT(beamPixel.g, 200);
    EXPECT_LT(beamPixel.r, 60);
    // The particle is a soft disc: solid in the middle, sky in its square's corners.
    Camera* camera = Camera::main(world);
    // worldToScreenPoint() counts y up from the bottom and image rows count down from the top,
    // hence h - 1 - y.
    auto sample = [&](Vec3 p) {
        const Vec3 s = camera->worldToScreenPoint(p);
        return at(image, int(s.x), h - 1 - int(s.y));
    };
    const Pixel disc = sample(Vec3(0, 1.7f, 5));
    EXPECT_GT(disc.r, 200);
    EXPECT_GT(disc.g, 180);
    EXPECT_LT(disc.b, 90);
    // The particle's square reaches 0.4 from its centre, so an offset of 0.38 both ways is still
    // inside it. The distance is about 0.54, though, beyond the disc's radius of 0.4, so the sky
    // must show through.
    const Pixel corner = sample(Vec3(0.38f, 2.08f, 5));
    EXPECT_GT(corner.b, 150) << corner.r << " " << corner.g << " " << corner.b;
}

TEST_P(OffscreenDrawing, AFloatingBoxShadowsTheGroundUnderIt) {
    World& world = engine.world();
    auto* env = world.createObject("Environment")->addComponent<Environment>();
    // With the light coming straight down, the shadow lies exactly under the box, from -0.5 to 0.5
    // in x and z. That makes the origin a shadowed point and (2, 0, 0) a lit one.
    env->lightRotation = eulerToQuat(Vec3(90, 0, 0));  // straight down
    env->fog = false;
    // Seen from the side and above, the box shows well above its shadow.
    Camera* camera = addCamera(world, Vec3(0, 10, -10), Vec3(45, 0, 0));
    addShape(world, "plane", plain(Color(0.8f, 0.8f, 0.8f, 1)), Vec3(0));
    addShape(world, "box", plain(Color(0.2f, 0.2f, 0.9f, 1)), Vec3(0, 2, 0));
    presentation->run(2);

    const Image image = screenshot();
    auto sample = [&](Vec3 p) {
        const Vec3 s = camera->worldToScreenPoint(p);
        return at(image, int(s.x), image.height - 1 - int(s.y));
    };
    const Pixel shadowed = sample(Vec3(0, 0, 0)), lit = sample(Vec3(2, 0, 0));
    EXPECT_GT(lit.r, 150);
    EXPECT_LT(shadowed.r + 60, lit.r) << "shadowed " << shadowed.r << ", lit " << lit.r;
    // The box's lit top is blue.
    const Pixel top = sample(Vec3(0, 2.5f, 0));
    EXPECT_GT(top.b, 2 * top.r);
}

// Runs each drawing test twice and names the runs, so that a failure tells which kind of context
// it came from.
INSTANTIATE_TEST_SUITE_P(GlAndGles, OffscreenDrawing, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "Gles" : "GlCore"; });

TEST(OffscreenDrawingCalls, FourHundredInstancedSpheresTakeAHandfulOfDrawCalls) {
    useOffscreenVideo();
    Engine engine;
    PresentationOptions options;
    options.window.vsync = false;
    std::string error;
    auto presentation = Presentation::start(engine, options, error);
    ASSERT_TRUE(presentation) << error;
    addCamera(engine.world(), Vec3(0, 20, -30), Vec3(30, 0, 0));
    auto bombs = plain(Color(0.1f, 0.1f, 0.1f, 1));
    // The same 20 by 20 grid as in the batching test, now counted in real draw calls: the spheres
    // must cost one call per pass and not one each.
    for (int i = 0; i < 400; ++i)
        addShape(engine.world(), "sphere", bombs, Vec3(float(i % 20) - 10, float(i / 20) * 0.5f, 0),
                 Vec3(0.5f));
    presentation->run(1);
    // Shadow pass, sky, the spheres.
    EXPECT_EQ(presentation->renderer().stats().drawCalls, 3);
}

}  // namespace
}  // namespace engine
