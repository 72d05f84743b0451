/*
 * Holds the GLSL sources as vertex and fragment pairs for four passes: shadow depth, lit meshes,
 * sky and blended sprites. The shadow pair fills a depth map from the light's view, which the mesh
 * fragment stage then samples to dim direct light. Mesh and shadow stages read the model matrix
 * from the same per-instance attributes, so both place an instance identically. The `out` names of
 * a vertex stage must match the `in` names of its fragment stage, and uniform names are looked up
 * by text, so rename them on both sides.
 */
#pragma once

// GLSL written once for GL 3.3 core and GLES 3.0: the backend puts the right #version and
// precision lines in front. Attribute locations match the vertex layouts in gl_backend.cpp.
namespace engine::shaders {

// Each instance brings its matrix as four columns, plus a UV offset in xy and scale in zw.
// Dividing the normal by the squared column lengths and then multiplying by the matrix leaves the
// inverse scale: with a scale of 2 along x, n.x becomes n.x / 4 * 2, half its value. This holds
// only while the columns are perpendicular, so a sheared matrix would tilt the normals.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iUvTransform;
layout(location = 10) in vec4 iEmission;

uniform mat4 uViewProjection;

out vec3 vWorldPosition;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vEmission;

void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Inverse-transpose of a rotation-and-scale matrix without building it.
    mat3 m = mat3(model);
    vec3 scaleSquared = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / scaleSquared);
    vWorldPosition = world.xyz;
    vUv = aUv * iUvTransform.zw + iUvTransform.xy;
    vColor = aColor * iColor;
    vEmission = iEmission.rgb;
    gl_Position = uViewProjection * world;
}
)";

// The light direction points away from the light, hence its negation. The shadow lookup moves
// along the normal by 1.5 texels when the surface faces the light and up to 3.5 at grazing angles;
// points outside the map count as lit. Nine comparisons are averaged, so edges are soft. Full
// shadow at strength 0.6 still leaves 0.4 of the direct light. Ambient runs from 1.0 for upward
// normals to 0.7 for downward ones. Fog comes last and so also covers unlit and emissive colour;
// its two range ends must differ.
inline constexpr const char* kMeshFragment = R"(
in vec3 vWorldPosition;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vEmission;

uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform mat4 uLightViewProjection;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbientColor;
uniform vec3 uCameraPosition;
uniform float uShadowStrength;
uniform float uShadowTexelWorld;
uniform int uReceiveShadows;
uniform int uUnlit;
uniform int uTransparent;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;

layout(location = 0) out vec4 fragColor;

float lightVisibility(vec3 normal, float facing) {
    // Push the lookup off the surface by a texel or two against shadow acne.
    vec3 offset = normal * uShadowTexelWorld * (1.5 + 2.0 * (1.0 - facing));
    vec4 p = uLightViewProjection * vec4(vWorldPosition + offset, 1.0);
    vec3 coord = p.xyz / p.w * 0.5 + 0.5;
    if (coord.x <= 0.0 || coord.x >= 1.0 || coord.y <= 0.0 || coord.y >= 1.0 || coord.z >= 1.0)
        return 1.0;
    vec2 texel = vec2(1.0) / vec2(textureSize(uShadowMap, 0));
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(uShadowMap, vec3(coord.xy + vec2(float(x), float(y)) * texel, coord.z));
    return sum / 9.0;
}

void main() {
    vec4 albedo = texture(uTexture, vUv) * vColor;
    vec3 color;
    if (uUnlit != 0) {
        color = albedo.rgb + vEmission;
    } else {
        vec3 n = normalize(vNormal);
        float facing = max(dot(n, -uLightDirection), 0.0);
        float visibility = 1.0;
        if (uReceiveShadows != 0 && facing > 0.0)
            visibility = mix(1.0, lightVisibility(n, facing), uShadowStrength);
        vec3 ambient = uAmbientColor * (0.85 + 0.15 * n.y);
        color = albedo.rgb * (ambient + uLightColor * facing * visibility) + vEmission;
    }
    if (uFog != 0) {
        float distance = length(vWorldPosition - uCameraPosition);
        float amount = clamp((distance - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
        color = mix(color, uFogColor, amount);
    }
    fragColor = vec4(color, uTransparent != 0 ? albedo.a : 1.0);
}
)";

// Depth only, for the shadow map.
inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;

uniform mat4 uViewProjection;

void main() {
    gl_Position = uViewProjection * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
}
)";

// The rasteriser writes depth by itself, so no colour output is declared.
inline constexpr const char* kShadowFragment = R"(
void main() {}
)";

// One triangle over the whole screen; the gradient follows the view direction's height.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vNdc = corner * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 0.0, 1.0);
}
)";

// Vertex ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3), which cover the screen. Each
// pixel is unprojected at the far plane to get a world direction. Powers below 1 make the colour
// leave the horizon quickly: at height 0.1 the blend is already about a quarter of the way to the
// top colour.
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec3 direction = normalize(far.xyz / far.w - uCameraPosition);
    float h = direction.y;
    vec3 color = h >= 0.0 ? mix(uHorizon, uTop, pow(h, 0.6)) : mix(uHorizon, uBottom, pow(-h, 0.5));
    fragColor = vec4(color, 1.0);
}
)";

// Lines, particles, 3D text and the user interface: tinted, textured, blended.
inline constexpr const char* kSpriteVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

// With `uRound` set, the UV square becomes a soft disc: full alpha up to 0.35 of the radius, none
// from the rim outwards. Almost invisible pixels are discarded so that they write neither colour
// nor depth.
inline constexpr const char* kSpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uRound;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 color = texture(uTexture, vUv) * vColor;
    if (uRound != 0) color.a *= 1.0 - smoothstep(0.35, 1.0, length(vUv * 2.0 - 1.0));
    if (color.a <= 0.002) discard;
    fragColor = color;
}
)";

}  // namespace engine::shaders
