/*
 * Turns a FrameData into OpenGL calls and reads the finished picture back as an Image. create puts
 * shader programs, samplers, the shadow map and buffers into a State that lives as long as the
 * backend. draw uploads the frame's instances once, fills the shadow map, then paints sky, opaque
 * meshes, transparent meshes, world sprites and UI in that order, since later layers blend over
 * earlier ones. GPU copies of meshes and textures are cached by source address and swept
 * periodically. The passes hand GL state to one another, so reordering them means rechecking
 * depth, blend and cull settings.
 */
#include "engine/render/gl_backend.h"

#include "engine/render/internal/shaders.h"
#include "engine/render/renderer.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2; libepoxy has no browser build
#else
#include <epoxy/gl.h>
#endif
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

namespace engine {

namespace {

// Returns 0 with the compiler's log in `error` on failure; on success the caller owns the shader.
// The prelude is the first of two source strings because GLSL wants #version ahead of other code,
// which lets one source serve both desktop GL and GLES.
GLuint compileShader(GLenum kind, const char* prelude, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    const char* parts[] = {prelude, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
            " shader does not compile: " + log.c_str();
    glDeleteShader(shader);
    return 0;
}

// A shader program with uniforms set by name. The set overloads act on whichever program is in
// use, so use() has to come first; a name the linker dropped gives location -1, which GL ignores
// silently.
class Program {
  public:
    bool build(const char* prelude, const char* vertex, const char* fragment, std::string& error) {
        const GLuint vs = compileShader(GL_VERTEX_SHADER, prelude, vertex, error);
        if (!vs) return false;
        const GLuint fs = compileShader(GL_FRAGMENT_SHADER, prelude, fragment, error);
        if (!fs) {
            glDeleteShader(vs);
            return false;
        }
        id_ = glCreateProgram();
        glAttachShader(id_, vs);
        glAttachShader(id_, fs);
        glLinkProgram(id_);
        // Attached shaders are only marked for deletion here and go when the program does, so
        // release() has a single object to free.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = GL_FALSE;
        glGetProgramiv(id_, GL_LINK_STATUS, &ok);
        if (ok) return true;
        char log[1024] = {};
        glGetProgramInfoLog(id_, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        // id_ stays set after a failed link; the State destructor frees it through release().
        return false;
    }
    void release() {
        if (id_) glDeleteProgram(id_);
        id_ = 0;
    }
    void use() const { glUseProgram(id_); }
    GLint at(const char* name) const { return glGetUniformLocation(id_, name); }
    void set(const char* name, int v) const { glUniform1i(at(name), v); }
    void set(const char* name, float v) const { glUniform1f(at(name), v); }
    void set(const char* name, const Vec2& v) const {
        glUniform2fv(at(name), 1, glm::value_ptr(v));
    }
    void set(const char* name, const Vec3& v) const {
        glUniform3fv(at(name), 1, glm::value_ptr(v));
    }
    void set(const char* name, const Mat4& m) const {
        glUniformMatrix4fv(at(name), 1, GL_FALSE, glm::value_ptr(m));
    }

  private:
    GLuint id_ = 0;
};

// GPU copy of one Mesh. The weak pointer doesn't keep the mesh alive; it tells whether the source
// is gone or its address now belongs to another mesh.
struct GpuMesh {
    std::weak_ptr<const Mesh> owner;
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei indexCount = 0;
};

struct GpuTexture {
    std::weak_ptr<const Image> owner;
    GLuint id = 0;
    uint32_t version = 0;
};

// Attributes 0 to 3 come from the mesh, 4 to 10 from the instance: four matrix columns, colour, uv
// transform and emission. The locations in the shaders must match.
constexpr GLuint kInstanceFirstLocation = 4;
constexpr int kCollectEveryFrames = 120;

}  // namespace

// GL objects and caches behind the backend. Destroying it needs the context still current, and
// works for a half-built State too, because GL ignores deletes of name 0.
struct GlRenderBackend::State {
    bool gles = false;
    Program mesh, shadow, sky, sprite;
    GLuint whiteTexture = 0;
    GLuint repeatSampler = 0, clampSampler = 0;
    GLuint shadowMap = 0, shadowFramebuffer = 0;
    GLuint instanceBuffer = 0;
    GLuint spriteVao = 0, spriteBuffer = 0;
    GLuint emptyVao = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Image*, GpuTexture> textures;
    int framesSinceCollect = 0;
    int width = 0, height = 0;  // of the last frame drawn
    int drawCalls = 0;

    ~State() {
        glUseProgram(0);
        glBindVertexArray(0);
        for (auto& [source, gpu] : meshes)
            releaseMesh(gpu);
        for (auto& [image, gpu] : textures)
            glDeleteTextures(1, &gpu.id);
        mesh.release();
        shadow.release();
        sky.release();
        sprite.release();
        glDeleteTextures(1, &whiteTexture);
        glDeleteTextures(1, &shadowMap);
        glDeleteSamplers(1, &repeatSampler);
        glDeleteSamplers(1, &clampSampler);
        glDeleteFramebuffers(1, &shadowFramebuffer);
        glDeleteBuffers(1, &instanceBuffer);
        glDeleteBuffers(1, &spriteBuffer);
        glDeleteVertexArrays(1, &spriteVao);
        glDeleteVertexArrays(1, &emptyVao);
    }

    static void releaseMesh(GpuMesh& gpu) {
        glDeleteVertexArrays(1, &gpu.vao);
        glDeleteBuffers(1, &gpu.vertices);
        glDeleteBuffers(1, &gpu.indices);
    }

    // Returns the GPU copy, creating it on first use. There is no version check as for textures,
    // so changed geometry needs a new Mesh object to be seen. The reference stays valid while
    // other meshes are added, since unordered_map doesn't move its elements.
    const GpuMesh& upload(const std::shared_ptr<const Mesh>& source) {
        GpuMesh& gpu = meshes[source.get()];
        if (gpu.vao && gpu.owner.lock() == source) return gpu;
        if (gpu.vao) releaseMesh(gpu);  // a new source at a freed source's address
        gpu.owner = source;
        glGenVertexArrays(1, &gpu.vao);
        glBindVertexArray(gpu.vao);
        glGenBuffers(1, &gpu.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(source->vertices.size() * sizeof(MeshVertex)),
                     source->vertices.data(), GL_STATIC_DRAW);
        auto attribute = [](GLuint location, GLint size, size_t offset) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<const void*>(offset));
        };
        attribute(0, 3, offsetof(MeshVertex, position));
        attribute(1, 3, offsetof(MeshVertex, normal));
        attribute(2, 2, offsetof(MeshVertex, uv));
        attribute(3, 4, offsetof(MeshVertex, color));
        // Instance attributes are enabled and set to advance once per instance here; their
        // pointers are left to drawMeshBatch, because they depend on the batch's first instance.
        for (GLuint i = 0; i < 7; ++i) {
            glEnableVertexAttribArray(kInstanceFirstLocation + i);
            glVertexAttribDivisor(kInstanceFirstLocation + i, 1);
        }
        glGenBuffers(1, &gpu.indices);
        // The VAO records the index buffer binding, so this must happen while the VAO is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(source->indices.size() * sizeof(uint32_t)),
                     source->indices.data(), GL_STATIC_DRAW);
        gpu.indexCount = GLsizei(source->indices.size());
        glBindVertexArray(0);
        return gpu;
    }

    // Uploads when the image is new or its version has changed. A null image, an empty size or too
    // few bytes (a 2x2 image needs 16) gives the white texture. An upload binds to the active unit
    // but a cache hit doesn't, so callers bind the result themselves.
    GLuint texture(const std::shared_ptr<const Image>& image) {
        if (!image || image->width <= 0 || image->height <= 0 ||
            image->rgba.size() < size_t(image->width) * size_t(image->height) * 4)
            return whiteTexture;
        GpuTexture& gpu = textures[image.get()];
        if (gpu.id && gpu.owner.lock() == image && gpu.version == image->version) return gpu.id;
        if (!gpu.id) glGenTextures(1, &gpu.id);
        gpu.owner = image;
        gpu.version = image->version;
        glBindTexture(GL_TEXTURE_2D, gpu.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image->rgba.data());
        // repeatSampler filters between mip levels, so a texture without its full chain would be
        // incomplete when meshes sample it.
        glGenerateMipmap(GL_TEXTURE_2D);
        return gpu.id;
    }

    // Drops GPU copies of meshes and pictures nobody holds any more.
    void collect() {
        // The sweep runs on each 120th draw, which spares the walk over both maps in other frames;
        // a dropped source can keep its GPU memory until then.
        if (++framesSinceCollect < kCollectEveryFrames) return;
        framesSinceCollect = 0;
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.owner.expired()) {
                releaseMesh(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.owner.expired()) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    void drawMeshBatch(const MeshBatch& batch) {
        const GpuMesh& gpu = upload(batch.mesh);
        glBindVertexArray(gpu.vao);
        // Bound after upload(), which may leave a mesh's vertex buffer bound;
        // glVertexAttribPointer takes its buffer from this binding.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        // GL 3.3 and GLES 3.0 have no base-instance draw, so the batch's start goes into the
        // attribute pointers: with firstInstance 3 they begin three MeshInstance sizes into the
        // buffer.
        const size_t base = size_t(batch.firstInstance) * sizeof(MeshInstance);
        auto instanceAttribute = [&](GLuint location, size_t offset) {
            glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                                  reinterpret_cast<const void*>(base + offset));
        };
        // A matrix attribute takes four locations, one for each column: column 2 is location 6, 32
        // bytes into the matrix.
        for (GLuint column = 0; column < 4; ++column)
            instanceAttribute(kInstanceFirstLocation + column,
                              offsetof(MeshInstance, model) + column * sizeof(Vec4));
        instanceAttribute(8, offsetof(MeshInstance, color));
        instanceAttribute(9, offsetof(MeshInstance, uvTransform));
        instanceAttribute(10, offsetof(MeshInstance, emission));
        glDrawElementsInstanced(GL_TRIANGLES, gpu.indexCount, GL_UNSIGNED_INT, nullptr,
                                GLsizei(batch.instanceCount));
        ++drawCalls;
    }

    void drawShadowMap(const FrameData& frame) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
        glViewport(0, 0, Renderer::kShadowMapSize, Renderer::kShadowMapSize);
        // glClear leaves depth alone while depth writes are off. The map is cleared even with no
        // casters, or the last frame's shadows would remain.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!frame.shadowBatches.empty()) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pushes caster depth slightly away from the light, more on slopes, so that surfaces
            // don't shadow themselves through rounding.
            glPolygonOffset(1.5f, 3.0f);
            shadow.use();
            shadow.set("uViewProjection", frame.lightViewProjection);
            for (const MeshBatch& batch : frame.shadowBatches)
                drawMeshBatch(batch);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Draws three vertices with no attributes, so the vertex shader has to make the positions
    // itself; the empty VAO is there because the core profile refuses to draw without one. Depth
    // test and depth writes are left off for the caller to turn back on.
    void drawSky(const FrameData& frame) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        sky.use();
        sky.set("uInverseViewProjection", glm::inverse(frame.projection * frame.view));
        sky.set("uCameraPosition", frame.cameraPosition);
        sky.set("uTop", Vec3(frame.skyTop));
        sky.set("uHorizon", Vec3(frame.skyHorizon));
        sky.set("uBottom", Vec3(frame.skyBottom));
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++drawCalls;
        glEnable(GL_CULL_FACE);
    }

    // Serves both the opaque and the transparent lists; blending and depth writes are set by
    // draw(). Frame-wide uniforms are set once, those that differ by batch in the loop.
    void drawMeshes(const FrameData& frame, const std::vector<MeshBatch>& batches) {
        if (batches.empty()) return;
        mesh.use();
        mesh.set("uViewProjection", frame.projection * frame.view);
        mesh.set("uLightViewProjection", frame.lightViewProjection);
        mesh.set("uLightDirection", frame.lightDirection);
        mesh.set("uLightColor", Vec3(frame.lightColor));
        mesh.set("uAmbientColor", Vec3(frame.ambientColor));
        mesh.set("uCameraPosition", frame.cameraPosition);
        mesh.set("uShadowStrength", frame.shadowStrength);
        mesh.set("uShadowTexelWorld", frame.shadowTexelWorld);
        mesh.set("uFog", frame.fog ? 1 : 0);
        mesh.set("uFogColor", Vec3(frame.fogColor));
        mesh.set("uFogRange", Vec2(frame.fogStart, frame.fogEnd));
        mesh.set("uTexture", 0);
        mesh.set("uShadowMap", 1);
        // The shadow map goes on unit 1, where no sampler object is bound here, so its own compare
        // settings apply. Unit 0 is made active last because texture() and the loop bind to the
        // active unit.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glActiveTexture(GL_TEXTURE0);
        glBindSampler(0, repeatSampler);
        for (const MeshBatch& batch : batches) {
            glBindTexture(GL_TEXTURE_2D, texture(batch.texture));
            mesh.set("uUnlit", batch.unlit ? 1 : 0);
            mesh.set("uTransparent", batch.transparent ? 1 : 0);
            mesh.set("uReceiveShadows", batch.receiveShadows ? 1 : 0);
            drawMeshBatch(batch);
        }
    }

    // Runs for world sprites and again for UI, each time replacing the shared buffer's contents;
    // GL keeps the earlier draw's data as long as that draw needs it. `clip` turns on the scissor,
    // set per batch in window pixels.
    void drawSprites(const std::vector<SpriteVertex>& vertices,
                     const std::vector<SpriteBatch>& batches, const Mat4& matrix, bool clip) {
        if (batches.empty()) return;
        glBindVertexArray(spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SpriteVertex)),
                     vertices.data(), GL_STREAM_DRAW);
        sprite.use();
        sprite.set("uMatrix", matrix);
        sprite.set("uTexture", 0);
        glActiveTexture(GL_TEXTURE0);
        glBindSampler(0, clampSampler);
        if (clip) glEnable(GL_SCISSOR_TEST);
        for (const SpriteBatch& batch : batches) {
            if (clip) {
                const Vec4& c = batch.clip;
                // Clamping keeps the float-to-int conversion in range: the default clip size 1e9
                // becomes 1e8, still wider than a window. Negative sizes become 0, as glScissor
                // rejects them.
                const auto pixels = [](float v) { return GLint(std::clamp(v, -1e8f, 1e8f)); };
                glScissor(pixels(std::floor(c.x)), pixels(std::floor(c.y)),
                          std::max(0, pixels(std::ceil(c.z))), std::max(0, pixels(std::ceil(c.w))));
            }
            glBindTexture(GL_TEXTURE_2D, texture(batch.image));
            sprite.set("uRound", batch.round ? 1 : 0);
            glDrawArrays(GL_TRIANGLES, GLint(batch.firstVertex), GLsizei(batch.vertexCount));
            ++drawCalls;
        }
        if (clip) glDisable(GL_SCISSOR_TEST);
    }
};

GlRenderBackend::GlRenderBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}
GlRenderBackend::~GlRenderBackend() = default;

// An early return destroys the State along with the GL objects it holds so far, so the context
// must be current throughout.
std::unique_ptr<GlRenderBackend> GlRenderBackend::create(bool gles, std::string& error) {
    auto s = std::make_unique<State>();
    s->gles = gles;
    // GLES has no default precision for floats in fragment shaders nor for sampler2DShadow, so its
    // prelude names them.
    const char* prelude = gles ? "#version 300 es\n"
                                 "precision highp float;\n"
                                 "precision highp int;\n"
                                 "precision highp sampler2DShadow;\n"
                               : "#version 330 core\n";
    std::string reason;
    if (!s->mesh.build(prelude, shaders::kMeshVertex, shaders::kMeshFragment, reason) ||
        !s->shadow.build(prelude, shaders::kShadowVertex, shaders::kShadowFragment, reason) ||
        !s->sky.build(prelude, shaders::kSkyVertex, shaders::kSkyFragment, reason) ||
        !s->sprite.build(prelude, shaders::kSpriteVertex, shaders::kSpriteFragment, reason)) {
        error = std::string(gles ? "GLES 3.0" : "GL 3.3") + " renderer: " + reason;
        return nullptr;
    }

    glGenTextures(1, &s->whiteTexture);
    glBindTexture(GL_TEXTURE_2D, s->whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glGenerateMipmap(GL_TEXTURE_2D);

    // Wrapping and filtering live in sampler objects rather than in the textures, so that one
    // picture can repeat on a mesh and clamp in a sprite within the same frame.
    glGenSamplers(1, &s->repeatSampler);
    glSamplerParameteri(s->repeatSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(s->repeatSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(s->repeatSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(s->repeatSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenSamplers(1, &s->clampSampler);
    glSamplerParameteri(s->clampSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s->clampSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s->clampSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(s->clampSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    glGenTextures(1, &s->shadowMap);
    glBindTexture(GL_TEXTURE_2D, s->shadowMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, Renderer::kShadowMapSize,
                 Renderer::kShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Lookups return a comparison instead of a depth: a reference of 0.40 against a stored 0.55
    // gives 1, while 0.60 gives 0. A cleared map holds 1.0, so references up to 1 pass.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &s->shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s->shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s->shadowMap, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "renderer: the shadow map framebuffer is incomplete";
        return nullptr;
    }

    glGenBuffers(1, &s->instanceBuffer);
    glGenVertexArrays(1, &s->emptyVao);
    glGenVertexArrays(1, &s->spriteVao);
    glBindVertexArray(s->spriteVao);
    glGenBuffers(1, &s->spriteBuffer);
    // The VAO remembers this buffer with each pointer, so drawSprites can refill the buffer
    // without setting the attributes again.
    glBindBuffer(GL_ARRAY_BUFFER, s->spriteBuffer);
    auto attribute = [](GLuint location, GLint size, size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                              reinterpret_cast<const void*>(offset));
    };
    attribute(0, 3, offsetof(SpriteVertex, position));
    attribute(1, 2, offsetof(SpriteVertex, uv));
    attribute(2, 4, offsetof(SpriteVertex, color));
    glBindVertexArray(0);
    return std::unique_ptr<GlRenderBackend>(new GlRenderBackend(std::move(s)));
}

// The count returned includes the shadow pass. Without a camera only the UI is drawn, over black.
// Cull, blend and scissor state is set anew at the start because the previous frame ends with
// blending on and culling off.
int GlRenderBackend::draw(const FrameData& frame) {
    State& s = *state_;
    s.drawCalls = 0;
    s.width = frame.width;
    s.height = frame.height;
    s.collect();
    // Mesh winding: cross(b - a, c - a) points outwards; in our left-handed frame that is
    // clockwise on screen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);

    // One upload serves shadow, opaque and transparent batches, which index into it by
    // firstInstance.
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(frame.instances.size() * sizeof(MeshInstance)),
                 frame.instances.data(), GL_STREAM_DRAW);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (frame.hasCamera && frame.shadows) s.drawShadowMap(frame);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, frame.width, frame.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (frame.hasCamera) {
        s.drawSky(frame);
        // drawSky switched both off; opaque meshes need them to hide one another.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        s.drawMeshes(frame, frame.opaqueBatches);

        glEnable(GL_BLEND);
        // Colour blends by alpha; the target's alpha stays opaque for screenshots.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended surfaces are still tested against opaque depth but don't write their own, so a
        // near one can't cut out another behind it; the back-to-front order decides instead.
        glDepthMask(GL_FALSE);
        s.drawMeshes(frame, frame.transparentBatches);
        glDisable(GL_CULL_FACE);
        s.drawSprites(frame.worldVertices, frame.worldBatches, frame.projection * frame.view,
                      false);
    }

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // Maps pixels to clip space with the origin at the bottom left: in a frame 800 pixels wide, x
    // = 400 lands on 0.
    s.drawSprites(frame.uiVertices, frame.uiBatches,
                  glm::ortho(0.0f, float(frame.width), 0.0f, float(frame.height), -1.0f, 1.0f),
                  true);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glBindSampler(0, 0);
    return s.drawCalls;
}

// Relies on draw() having left framebuffer 0 bound, and takes the size from that last frame. On
// failure `out` is untouched.
bool GlRenderBackend::readPixels(Image& out, std::string& error) {
    const State& s = *state_;
    if (s.width <= 0 || s.height <= 0) {
        error = "no frame has been drawn yet";
        return false;
    }
    std::vector<uint8_t> bottomUp(size_t(s.width) * size_t(s.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "reading the frame's pixels failed (GL error " + std::to_string(e) + ")";
        return false;
    }
    out.width = s.width;
    out.height = s.height;
    out.rgba.resize(bottomUp.size());
    const size_t row = size_t(s.width) * 4;
    // glReadPixels starts at the bottom row while Image starts at the top, so rows are flipped: at
    // height 3, output row 0 comes from row 2.
    for (int y = 0; y < s.height; ++y)
        std::copy_n(bottomUp.data() + size_t(s.height - 1 - y) * row, row,
                    out.rgba.data() + size_t(y) * row);
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = 255;
    // Lets texture() notice the new pixels if this Image is already cached.
    ++out.version;
    return true;
}

}  // namespace engine
