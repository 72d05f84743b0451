/*
 * Produces triangle meshes from two sources, generated shapes and glTF models, both ending up as
 * one vertex list plus an index list with three entries per triangle. A content field holds a
 * name, which is tried as a built-in shape first and as a model file second. Shapes are written
 * through a builder that fixes the winding, then cached by name for later requests. Models are
 * walked node by node from the scene's roots, with transforms accumulating on the way down and
 * each triangle primitive appended to the same mesh. Bounds are computed last in both paths,
 * because they are read from the finished vertices.
 */
#include "engine/render/mesh.h"

#define TINYGLTF_IMPLEMENTATION
// Meshes take no pictures (textures come from the material), so tinygltf neither decodes an
// embedded one nor reads the files a model names.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cstring>
#include <functional>
#include <map>

namespace engine {

// Must run again after any change to the vertices, since nothing else refreshes the stored bounds.
// An empty mesh gets a zero-sized box at the origin.
void Mesh::finishBounds() {
    if (vertices.empty()) {
        boundsMin = boundsMax = Vec3(0.0f);
        return;
    }
    // Starting from a real vertex rather than from zero keeps the origin out of the box: vertices
    // spanning x = 3 to 5 give exactly 3 to 5, not 0 to 5.
    boundsMin = boundsMax = vertices.front().position;
    for (const MeshVertex& v : vertices) {
        boundsMin = glm::min(boundsMin, v.position);
        boundsMax = glm::max(boundsMax, v.position);
    }
}

namespace {

constexpr float kPi = glm::pi<float>();

// Builds a shape from vertices and triangles; triangles are turned to face along their
// vertices' normals, so generators need not track winding.
class MeshBuilder {
  public:
    // Returns the index of the new vertex. Indices are handed out consecutively, which addDisc and
    // stitchRings rely on when they compute neighbours by arithmetic. The normal may have any
    // length except zero, which cannot be normalised.
    uint32_t vertex(Vec3 position, Vec3 normal, Vec2 uv) {
        mesh_->vertices.push_back({position, glm::normalize(normal), uv, Color(1.0f)});
        return uint32_t(mesh_->vertices.size() - 1);
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        const auto& v = mesh_->vertices;
        // The cross product points to the side from which the triangle counts as facing. If it
        // disagrees with the summed vertex normals, swapping two corners turns the triangle round.
        // A triangle without area, as found at a sphere's pole, gives a zero product and keeps its
        // order.
        const Vec3 face = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
        if (glm::dot(face, v[a].normal + v[b].normal + v[c].normal) < 0.0f) std::swap(b, c);
        mesh_->indices.insert(mesh_->indices.end(), {a, b, c});
    }
    // Two triangles over corners given in order around the quad.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // The corners must go around the quad, because both triangles share the diagonal from a to
        // c. Corners given in a zigzag would overlap instead of filling the quad.
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // Quads between consecutive rings of `ringSize + 1` vertices (the seam is duplicated).
    void stitchRings(uint32_t firstRing, uint32_t ringSize, uint32_t ringCount) {
        // ringCount counts rings of vertices, so there is one band fewer than that. Writing r + 1
        // < ringCount avoids the unsigned wrap that ringCount - 1 would have at zero.
        for (uint32_t r = 0; r + 1 < ringCount; ++r)
            for (uint32_t s = 0; s < ringSize; ++s) {
                // With firstRing 0 and ringSize 20 a ring takes 21 vertices, so r = 1, s = 3 gives
                // a = 24 and b = 45, and the quad is 24, 25, 46, 45.
                const uint32_t a = firstRing + r * (ringSize + 1) + s;
                const uint32_t b = a + ringSize + 1;
                quad(a, a + 1, b + 1, b);
            }
    }
    // Ends the builder's use: the mesh is moved out to the caller, which leaves mesh_ null, so no
    // vertex or triangle may be added afterwards.
    std::shared_ptr<Mesh> finish(std::string name) {
        mesh_->name = std::move(name);
        mesh_->finishBounds();
        return std::move(mesh_);
    }

  private:
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
};

// Around round shapes; small on a phone screen, and 400 bombs are drawn twice (shadows).
constexpr uint32_t kSegments = 20;
// Bands from pole to pole, giving 13 rings of vertices. The capsule takes half of them for each
// cap, so an odd number would lose a band to integer division.
constexpr uint32_t kSphereRings = 12;

// Each face gets four vertices of its own, 24 in total, because a corner shared between faces
// could hold only one normal and the edges would shade as if rounded.
std::shared_ptr<Mesh> makeBox() {
    MeshBuilder b;
    const std::array<Vec3, 6> normals{Vec3(1, 0, 0),  Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                      Vec3(0, -1, 0), Vec3(0, 0, 1),  Vec3(0, 0, -1)};
    for (const Vec3& n : normals) {
        // The up direction must not be parallel to the normal, or the cross product below would be
        // zero and the face would collapse. The top and bottom faces therefore use Z instead of Y.
        const Vec3 up = std::abs(n.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Vec3 right = glm::cross(up, n);
        // Takes face coordinates of -1 or 1. Half the normal moves the corner out to the face and
        // v is flipped, so y = 1 maps to v = 0, the top of the picture.
        auto corner = [&](float x, float y) {
            return b.vertex(n * 0.5f + right * (x * 0.5f) + up * (y * 0.5f), n,
                            Vec2((x + 1) * 0.5f, (1 - y) * 0.5f));
        };
        // The order in which C++ evaluates these arguments is not fixed, so the four vertices may
        // be stored in any order. Each call returns its own index, so quad still receives them in
        // order around the face.
        b.quad(corner(-1, -1), corner(-1, 1), corner(1, 1), corner(1, -1));
    }
    return b.finish("box");
}

// Rings of a sphere of radius 0.5 from polar angle `from` to `to`, shifted up by `lift`;
// v runs over [vFrom, vTo].
uint32_t addSphereRings(MeshBuilder& b, float from, float to, uint32_t rings, float lift,
                        float vFrom, float vTo) {
    // Remembers the index of the first vertex, since the builder may already hold other vertices
    // when this is called.
    uint32_t first = 0;
    // Both ends are included, so this writes rings + 1 rings. At a pole all the vertices of a ring
    // practically coincide but keep different u values, which the texture needs there.
    for (uint32_t r = 0; r <= rings; ++r) {
        const float t = float(r) / float(rings);
        const float theta = from + (to - from) * t;
        // The last step repeats the position of the first with u = 1 instead of 0. Without that
        // duplicate the final quad would run the texture backwards from 0.95 to 0.
        for (uint32_t s = 0; s <= kSegments; ++s) {
            const float phi = 2.0f * kPi * float(s) / float(kSegments);
            const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                         std::sin(theta) * std::sin(phi));
            const uint32_t index = b.vertex(n * 0.5f + Vec3(0, lift, 0), n,
                                            Vec2(float(s) / kSegments, vFrom + (vTo - vFrom) * t));
            if (r == 0 && s == 0) first = index;
        }
    }
    return first;
}

std::shared_ptr<Mesh> makeSphere() {
    MeshBuilder b;
    const uint32_t first = addSphereRings(b, 0.0f, kPi, kSphereRings, 0.0f, 0.0f, 1.0f);
    // One more ring than bands: 12 bands lie between 13 rings.
    b.stitchRings(first, kSegments, kSphereRings + 1);
    return b.finish("sphere");
}

std::shared_ptr<Mesh> makeCapsule() {
    MeshBuilder b;
    // Upper cap, then lower cap; the band between the two equator rings is the straight side.
    constexpr uint32_t kCapRings = kSphereRings / 2;
    // The cap's centre sits at y = 0.5, so its rings run from y = 1 at the pole down to y = 0.5 at
    // the equator.
    const uint32_t first = addSphereRings(b, 0.0f, kPi / 2, kCapRings, 0.5f, 0.0f, 0.25f);
    // These rings must directly follow the upper ones in the vertex list, because a single
    // stitching pass covers both caps. The normals are horizontal on both equator rings, so the
    // side joins the caps without a visible crease, and v covers 0.25 to 0.75 along it.
    addSphereRings(b, kPi / 2, kPi, kCapRings, -0.5f, 0.75f, 1.0f);
    // Each cap has 6 bands and so 7 rings, which makes 14 rings and 13 bands, the seventh being
    // the straight side.
    b.stitchRings(first, kSegments, 2 * (kCapRings + 1));
    return b.finish("capsule");
}

// A disc of radius 0.5 at height y facing `normalY` (+1 up, -1 down).
void addDisc(MeshBuilder& b, float y, float normalY) {
    const Vec3 n(0, normalY, 0);
    const uint32_t centre = b.vertex(Vec3(0, y, 0), n, Vec2(0.5f));
    // Holds only because the rim vertices are added right after the centre with nothing in
    // between.
    const uint32_t first = centre + 1;
    for (uint32_t s = 0; s <= kSegments; ++s) {
        const float phi = 2.0f * kPi * float(s) / float(kSegments);
        const Vec2 c(std::cos(phi), std::sin(phi));
        // The rim has its own vertices with the disc's flat normal, so the edge towards a
        // cylinder's or cone's side stays sharp.
        b.vertex(Vec3(c.x * 0.5f, y, c.y * 0.5f), n, Vec2(0.5f + c.x * 0.5f, 0.5f - c.y * 0.5f));
    }
    for (uint32_t s = 0; s < kSegments; ++s)
        b.triangle(centre, first + s, first + s + 1);
}

std::shared_ptr<Mesh> makeCylinder() {
    MeshBuilder b;
    uint32_t first = 0;
    for (int ring = 0; ring < 2; ++ring) {
        // Ring 0 is the top, so v, taken from the ring number, is 0 at the top and 1 at the
        // bottom.
        const float y = ring == 0 ? 1.0f : -1.0f;
        for (uint32_t s = 0; s <= kSegments; ++s) {
            const float phi = 2.0f * kPi * float(s) / float(kSegments);
            const Vec3 n(std::cos(phi), 0, std::sin(phi));
            const uint32_t index =
                b.vertex(n * 0.5f + Vec3(0, y, 0), n, Vec2(float(s) / kSegments, float(ring)));
            if (ring == 0 && s == 0) first = index;
        }
    }
    b.stitchRings(first, kSegments, 2);
    addDisc(b, 1.0f, 1.0f);
    addDisc(b, -1.0f, -1.0f);
    return b.finish("cylinder");
}

std::shared_ptr<Mesh> makeCone() {
    MeshBuilder b;
    // The apex is repeated per segment so each side keeps its own normal.
    for (uint32_t s = 0; s < kSegments; ++s) {
        const float phi0 = 2.0f * kPi * float(s) / float(kSegments);
        const float phi1 = 2.0f * kPi * float(s + 1) / float(kSegments);
        const float phiMid = (phi0 + phi1) * 0.5f;
        // The side drops 1 while moving out 0.5, so its direction is (0.5, -1) in radius and
        // height. The normal (1, 0.5) is perpendicular to it: 0.5 × 1 - 1 × 0.5 = 0. The builder
        // normalises it.
        auto slope = [](float phi) { return Vec3(std::cos(phi), 0.5f, std::sin(phi)); };
        // The apex takes the normal and u of the segment's middle, so for s = 0 u is 0.025,
        // halfway between 0 and 0.05.
        const uint32_t apex = b.vertex(Vec3(0, 0.5f, 0), slope(phiMid),
                                       Vec2(float(s) / kSegments + 0.5f / kSegments, 0));
        const uint32_t a = b.vertex(Vec3(std::cos(phi0) * 0.5f, -0.5f, std::sin(phi0) * 0.5f),
                                    slope(phi0), Vec2(float(s) / kSegments, 1));
        const uint32_t c = b.vertex(Vec3(std::cos(phi1) * 0.5f, -0.5f, std::sin(phi1) * 0.5f),
                                    slope(phi1), Vec2(float(s + 1) / kSegments, 1));
        b.triangle(apex, a, c);
    }
    addDisc(b, -0.5f, -1.0f);
    return b.finish("cone");
}

std::shared_ptr<Mesh> makePlane() {
    MeshBuilder b;
    // 10 cells a side need 11 × 11 vertices, laid out row by row from z = 5 to z = -5.
    constexpr uint32_t kCells = 10;
    for (uint32_t row = 0; row <= kCells; ++row)
        for (uint32_t col = 0; col <= kCells; ++col) {
            const float u = float(col) / kCells, v = float(row) / kCells;
            b.vertex(Vec3(-5.0f + 10.0f * u, 0, 5.0f - 10.0f * v), Vec3(0, 1, 0), Vec2(u, v));
        }
    // A row of 11 vertices has the same layout as a ring with its seam vertex, so the rows can be
    // stitched as open rings.
    b.stitchRings(0, kCells, kCells + 1);
    return b.finish("plane");
}

std::shared_ptr<Mesh> makeQuad() {
    MeshBuilder b;
    const Vec3 n(0, 0, -1);
    b.quad(b.vertex(Vec3(-0.5f, 0.5f, 0), n, Vec2(0, 0)),
           b.vertex(Vec3(0.5f, 0.5f, 0), n, Vec2(1, 0)),
           b.vertex(Vec3(0.5f, -0.5f, 0), n, Vec2(1, 1)),
           b.vertex(Vec3(-0.5f, -0.5f, 0), n, Vec2(0, 1)));
    return b.finish("quad");
}

using PrimitiveFactory = std::shared_ptr<Mesh> (*)();
// The table is built on the first call and shared after that. The transparent comparator
// std::less<> lets a string_view be looked up without making a std::string.
const std::map<std::string, PrimitiveFactory, std::less<>>& primitiveFactories() {
    static const std::map<std::string, PrimitiveFactory, std::less<>> factories{
        {"box", makeBox},           {"sphere", makeSphere}, {"capsule", makeCapsule},
        {"cylinder", makeCylinder}, {"cone", makeCone},     {"plane", makePlane},
        {"quad", makeQuad}};
    return factories;
}

// --- glTF ------------------------------------------------------------------------------------

// Reads accessor `index` as `count` elements of N floats (normalised integers are converted).
template <int N>
bool readFloats(const tinygltf::Model& model, int index, std::vector<glm::vec<N, float>>& out,
                std::string& error) {
    if (index < 0 || size_t(index) >= model.accessors.size()) {
        error = "accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    // glTF allows an accessor without a view, meaning zeros, but it is refused here.
    if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size()) {
        error = "accessor " + std::to_string(index) + " has no buffer view";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    const tinygltf::Buffer& buffer = model.buffers[size_t(view.buffer)];
    const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
    const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
    // Wider elements are accepted and their extra components ignored, so a four-component accessor
    // can fill a Vec3. Unknown types report a negative size or count and are caught here too.
    if (components < N || componentSize <= 0) {
        error = "accessor " + std::to_string(index) + " has the wrong element type";
        return false;
    }
    // A stride of zero means the elements are tightly packed, for example 12 bytes apart for three
    // floats.
    const size_t stride = view.byteStride ? view.byteStride : size_t(components * componentSize);
    const size_t start = view.byteOffset + accessor.byteOffset;
    // The last element needs only its own bytes, not a whole stride. Three 12-byte positions at
    // stride 32 need 32 × 2 + 12 = 76 bytes, not 96. The count is tested first because count - 1
    // would wrap at zero.
    if (accessor.count > 0 &&
        start + stride * (accessor.count - 1) + size_t(components * componentSize) >
            buffer.data.size()) {
        error = "accessor " + std::to_string(index) + " reads past its buffer";
        return false;
    }
    out.resize(accessor.count);
    for (size_t i = 0; i < accessor.count; ++i) {
        const unsigned char* p = buffer.data.data() + start + stride * i;
        for (int c = 0; c < N; ++c) {
            const unsigned char* q = p + c * componentSize;
            float value = 0.0f;
            switch (accessor.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    // Copied bytewise because nothing guarantees that the address is aligned for a
                    // float.
                    std::memcpy(&value, q, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    value = float(*q) / 255.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, q, 2);
                    value = float(s) / 65535.0f;
                    break;
                }
                default:
                    error =
                        "accessor " + std::to_string(index) + " has an unsupported component type";
                    return false;
            }
            out[i][c] = value;
        }
    }
    return true;
}

bool readIndices(const tinygltf::Model& model, int index, std::vector<uint32_t>& out,
                 std::string& error) {
    if (index < 0 || size_t(index) >= model.accessors.size()) {
        error = "index accessor " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size()) {
        error = "index accessor " + std::to_string(index) + " has no buffer view";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    const tinygltf::Buffer& buffer = model.buffers[size_t(view.buffer)];
    const int size = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
    // An unknown component type gives a negative size and a meaningless stride, but the size is
    // tested first below, so that stride is never used.
    const size_t stride = view.byteStride ? view.byteStride : size_t(size);
    const size_t start = view.byteOffset + accessor.byteOffset;
    if (size <= 0 || size > 4 ||
        (accessor.count > 0 &&
         start + stride * (accessor.count - 1) + size_t(size) > buffer.data.size())) {
        error = "index accessor " + std::to_string(index) + " is malformed";
        return false;
    }
    out.resize(accessor.count);
    for (size_t i = 0; i < accessor.count; ++i) {
        // Starts at zero so that indices of one or two bytes leave the upper bytes clear: the
        // bytes 34 12 (hex) become 0x1234.
        uint32_t value = 0;
        std::memcpy(&value, buffer.data.data() + start + stride * i,
                    size_t(size));  // little endian
        out[i] = value;
    }
    return true;
}

Mat4 nodeMatrix(const tinygltf::Node& node) {
    // A full matrix takes precedence over separate translation, rotation and scale. Both glTF and
    // glm store it column by column, so the elements are copied in order.
    if (node.matrix.size() == 16) {
        Mat4 m;
        for (int i = 0; i < 16; ++i)
            glm::value_ptr(m)[i] = float(node.matrix[size_t(i)]);
        return m;
    }
    // Multiplying in this order scales a point first, then rotates and finally moves it. Absent
    // parts leave the identity in place.
    Mat4 m(1.0f);
    if (node.translation.size() == 3)
        m = glm::translate(m, Vec3(node.translation[0], node.translation[1], node.translation[2]));
    // glTF stores a quaternion as x, y, z, w while this constructor takes w first, hence element 3
    // in front.
    if (node.rotation.size() == 4)
        m *= glm::mat4_cast(Quat(float(node.rotation[3]), float(node.rotation[0]),
                                 float(node.rotation[1]), float(node.rotation[2])));
    if (node.scale.size() == 3)
        m = glm::scale(m, Vec3(node.scale[0], node.scale[1], node.scale[2]));
    return m;
}

// Appends one primitive to the mesh. On failure the mesh may already hold some of its vertices or
// triangles, so the caller must discard it, as load does.
bool appendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                     const Mat4& transform, Mesh& mesh, std::string& error) {
    // Points, lines, strips and fans are skipped without an error. A mode of -1 means none was
    // given and is read as triangles.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) return true;
    auto attribute = [&](const char* name) {
        auto it = primitive.attributes.find(name);
        return it == primitive.attributes.end() ? -1 : it->second;
    };
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    if (attribute("POSITION") < 0) {
        error = "a primitive has no POSITION";
        return false;
    }
    if (!readFloats(model, attribute("POSITION"), positions, error)) return false;
    if (attribute("NORMAL") >= 0 && !readFloats(model, attribute("NORMAL"), normals, error))
        return false;
    if (attribute("TEXCOORD_0") >= 0 && !readFloats(model, attribute("TEXCOORD_0"), uvs, error))
        return false;
    std::vector<uint32_t> indices;
    if (primitive.indices >= 0) {
        if (!readIndices(model, primitive.indices, indices, error)) return false;
    } else {
        // Without indices the vertices are taken in order, three per triangle.
        indices.resize(positions.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint32_t(i);
    }
    Color color(1.0f);
    if (primitive.material >= 0 && size_t(primitive.material) < model.materials.size()) {
        const auto& factor =
            model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorFactor;
        if (factor.size() == 4) color = Color(factor[0], factor[1], factor[2], factor[3]);
    }
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. Scaling x by
    // 2 turns the surface direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes (0.5,
    // 1, 0), and their dot product is still 0.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    // glTF is right-handed with -X to the right; mirroring X gives our left-handed frame.
    const Vec3 mirror(-1.0f, 1.0f, 1.0f);
    // Indices in the file count from the primitive's own first vertex, so they are shifted by the
    // number of vertices already in the mesh.
    const uint32_t base = uint32_t(mesh.vertices.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        MeshVertex v;
        // The mirror comes after the node transform, which is expressed in glTF's frame.
        v.position = mirror * Vec3(transform * Vec4(positions[i], 1.0f));
        if (i < normals.size()) v.normal = mirror * glm::normalize(normalMatrix * normals[i]);
        if (i < uvs.size()) v.uv = uvs[i];
        v.color = color;
        mesh.vertices.push_back(v);
    }
    // Mirroring X reverses the winding, unless the node transform mirrors too.
    const bool flipsWinding = glm::determinant(glm::mat3(transform)) > 0.0f;
    // One or two leftover indices are dropped: 7 indices make 2 triangles.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) {
            error = "an index points past the vertices";
            return false;
        }
        if (flipsWinding) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {base + a, base + b, base + c});
    }
    if (normals.empty()) {
        // Flat-ish normals from the faces touching each vertex.
        for (size_t i = base; i < mesh.vertices.size(); ++i)
            mesh.vertices[i].normal = Vec3(0.0f);
        // Steps back over just the triangles added above. If the mesh held 30 indices and this
        // primitive had 7, 6 were added, so the loop starts at 36 - 6 = 30.
        for (size_t i = mesh.indices.size() - (indices.size() / 3) * 3; i < mesh.indices.size();
             i += 3) {
            MeshVertex& a = mesh.vertices[mesh.indices[i]];
            MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
            MeshVertex& c = mesh.vertices[mesh.indices[i + 2]];
            // Left unnormalised on purpose of weighting: its length is twice the triangle's area,
            // so larger faces pull a shared normal more. The winding is already corrected, so it
            // points outwards.
            const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
            a.normal += n;
            b.normal += n;
            c.normal += n;
        }
        for (size_t i = base; i < mesh.vertices.size(); ++i) {
            Vec3& n = mesh.vertices[i].normal;
            // A vertex used by no triangle, or only by ones without area, still has a zero sum,
            // which cannot be normalised, so it gets straight up.
            n = glm::length(n) > 0.0f ? glm::normalize(n) : Vec3(0, 1, 0);
        }
    }
    return true;
}

bool appendNode(const tinygltf::Model& model, int nodeIndex, const Mat4& parent, Mesh& mesh,
                int depth, std::string& error) {
    // The depth limit also ends the recursion if nodes refer to each other in a circle.
    if (nodeIndex < 0 || size_t(nodeIndex) >= model.nodes.size() || depth > 64) {
        error = "node " + std::to_string(nodeIndex) + " does not exist or nests too deep";
        return false;
    }
    const tinygltf::Node& node = model.nodes[size_t(nodeIndex)];
    // The parent goes on the left, so a point passes through this node's own transform first and
    // then through those of its ancestors.
    const Mat4 transform = parent * nodeMatrix(node);
    if (node.mesh >= 0) {
        if (size_t(node.mesh) >= model.meshes.size()) {
            error = "node " + std::to_string(nodeIndex) + " names a missing mesh";
            return false;
        }
        for (const auto& primitive : model.meshes[size_t(node.mesh)].primitives)
            if (!appendPrimitive(model, primitive, transform, mesh, error)) return false;
    }
    for (int child : node.children)
        if (!appendNode(model, child, transform, mesh, depth + 1, error)) return false;
    return true;
}

}  // namespace

bool Mesh::isPrimitiveName(std::string_view name) {
    return primitiveFactories().count(name) > 0;
}

std::shared_ptr<const Mesh> Mesh::primitive(std::string_view name) {
    // Every request for a shape returns the same mesh, kept alive by this map. The map has no
    // lock, so calls must not overlap on different threads. Unknown names are not stored.
    static std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto factory = primitiveFactories().find(name);
    if (factory == primitiveFactories().end()) return nullptr;
    auto mesh = factory->second();
    made.emplace(std::string(name), mesh);
    return mesh;
}

std::shared_ptr<Mesh> Mesh::load(const std::filesystem::path& file, std::string& error) {
    tinygltf::TinyGLTF loader;
    // Accepts each image without decoding it, so a model with embedded pictures still loads
    // although no image decoder is compiled in.
    loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                             const unsigned char*, int, void*) { return true; },
                          nullptr);
    tinygltf::Model model;
    std::string warning, loadError;
    const bool binary = file.extension() == ".glb";
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &loadError, &warning, file.string())
                           : loader.LoadASCIIFromFile(&model, &loadError, &warning, file.string());
    if (!ok) {
        error = file.string() + ": " + (loadError.empty() ? "cannot read glTF" : loadError);
        // Trailing line breaks are cut so that the message can be embedded in a longer one.
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        return nullptr;
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = file.filename().string();
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // Without a declared default the first scene is used. An index outside the list leaves no
        // roots, which ends in the error about missing triangles below.
        const size_t scene = model.defaultScene >= 0 ? size_t(model.defaultScene) : 0;
        if (scene < model.scenes.size()) roots = model.scenes[scene].nodes;
    } else {
        for (size_t i = 0; i < model.nodes.size(); ++i)
            roots.push_back(int(i));
    }
    std::string reason;
    for (int root : roots)
        if (!appendNode(model, root, Mat4(1.0f), *mesh, 0, reason)) {
            error = file.string() + ": " + reason;
            return nullptr;
        }
    // Reached, for example, by a file that contains only lines or points.
    if (mesh->indices.empty()) {
        error = file.string() + ": no triangles in the default scene";
        return nullptr;
    }
    mesh->finishBounds();
    return mesh;
}

bool FieldTraits<std::shared_ptr<const Mesh>>::read(const Json& j, std::shared_ptr<const Mesh>& out,
                                                    LoadContext& ctx, std::string& error) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) {
        error = std::string("expected ") + kName + ", got " + jsonKindName(j);
        return false;
    }
    const std::string name = j.get<std::string>();
    // Shape names win, so a file with exactly the same name as a shape cannot be reached through
    // this field.
    if (auto shape = Mesh::primitive(name)) {
        out = shape;
        return true;
    }
    auto loaded = ctx.asset(
        std::type_index(typeid(Mesh)), name,
        [](const std::filesystem::path& file, std::string& err) -> std::shared_ptr<void> {
            return Mesh::load(file, err);
        },
        error);
    if (!loaded) return false;
    // The loader's pointer was stored as void, so it has to be cast back to Mesh, the type it came
    // from, before const is added.
    out = std::static_pointer_cast<const Mesh>(std::static_pointer_cast<Mesh>(loaded));
    return true;
}

}  // namespace engine
