/*
 * Computes a set of 256 by 256 RGBA images from formulas alone, with no input files.
 * synthGameTextures pairs a name and a tiling flag with a shader, a function from (u, v) in the
 * unit square to a float colour, and paint runs that shader once per pixel and converts the result
 * to bytes. The shaders build on a small kit: an integer hash, value noise made from it, a fractal
 * sum of that noise, and smoothstep masks that blend colours. Nothing is kept between calls, so a
 * pixel depends only on its coordinates and the constants. Shaders flagged as tiling must give
 * matching colours at opposite borders, which they get from wrapping noise, whole numbers of sine
 * cycles and wrapped distances.
 */
#include "texture_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace engine {
namespace {

constexpr int kSize = 256;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Channels are nominally 0 to 1 but may go above 1 while a shader works, since scaled and added do
// not clamp; paint clamps at the end. Alpha defaults to opaque.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// Takes 0xRRGGBB: in 0x66bc48 the red byte is 0x66 = 102, which becomes 102 / 255 = 0.4.
Rgba hex(uint32_t rgb, float alpha = 1.0f) {
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f,
            float(rgb & 0xff) / 255.0f, alpha};
}
// Alpha is blended along with the colour, so mixing a translucent colour towards an opaque one
// also makes it more solid. t is not clamped here.
Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}
Rgba scaled(const Rgba& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}
Rgba added(const Rgba& c, const Rgba& glow, float amount) {
    return {c.r + glow.r * amount, c.g + glow.g * amount, c.b + glow.b * amount, c.a};
}

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
// The edges may be given in falling order to get a falling ramp: smoothstep(0.035, 0, x) is 1 at x
// = 0 and 0 from x = 0.035 upwards. They must differ, because their difference is the divisor.
float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}
float fract(float x) {
    return x - std::floor(x);
}
// Distance between two texture coordinates on a wrapping axis.
float wrappedDistance(float a, float b) {
    // fract folds the difference into one period, and the shorter way round is then taken. For
    // 0.95 and 0.05 the difference is 0.9, so the result is 0.1, measured across the seam.
    const float d = std::fabs(fract(a - b));
    return std::min(d, 1.0f - d);
}

uint32_t hash(int x, int y, uint32_t seed) {
    // Negative coordinates are fine, as the conversion to unsigned and the products wrap modulo
    // 2^32. A multiplication only carries bits upwards, so the shifts that follow bring high bits
    // back down to the low ones.
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}
float hash01(int x, int y, uint32_t seed) {
    // Keeps the top 24 bits, which a float holds exactly, so the result stays below 1. Dividing
    // the full 32 bits could round up to 1.
    return float(hash(x, y, seed) >> 8) / float(1 << 24);
}

int wrap(int i, int period) {
    // The % operator keeps the sign of its left operand, so a period is added before the second %.
    // For i = -1 and period 4 this gives -1, then 3, then 3.
    return ((i % period) + period) % period;
}

// Value noise on a lattice of `periodX` x `periodY` cells over the unit square, so it wraps.
float tiledNoise(float u, float v, int periodX, int periodY, uint32_t seed) {
    const float x = u * float(periodX), y = v * float(periodY);
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    // This curve has zero slope at 0 and 1, so neighbouring cells meet without visible creases
    // along the lattice lines.
    auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
    const float fx = fade(x - float(x0)), fy = fade(y - float(y0));
    // Wrapping the corner indices is what makes the noise tile: with periodX = 4, the right
    // corners of the last cell have index 4, which becomes 0, the same values the left border
    // uses.
    auto at = [&](int i, int j) {
        return hash01(wrap(x0 + i, periodX), wrap(y0 + j, periodY), seed);
    };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * fx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

// Fractal sum of wrapping value noise in [0, 1]; each octave doubles the lattice.
float tiledFbm(float u, float v, int periodX, int periodY, int octaves, uint32_t seed) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Both periods stay whole numbers after the shift, so the sum tiles like its parts. The
        // seed moves with the octave so that the layers do not repeat one another's lattice
        // values.
        sum += amplitude * tiledNoise(u, v, periodX << o, periodY << o, seed + uint32_t(o) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights restores the 0 to 1 range: three octaves weigh 1 + 0.5 + 0.25
    // = 1.75. At least one octave is needed, or this is 0 / 0.
    return sum / total;
}

using Shader = std::function<Rgba(float u, float v)>;

// Samples the shader at pixel centres; u runs left to right, v top to bottom.
Image paint(int width, int height, const Shader& shader) {
    Image image;
    image.width = width;
    image.height = height;
    // Four bytes per pixel, rows packed without padding, top row first. The sizes are widened
    // before multiplying so the product is not computed in int.
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c =
                shader((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
            uint8_t* p = &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Clamping has to come before the conversion, because shaders can exceed 1 through
            // scaling and added highlights, and such a value would not fit in a byte. Rounding
            // sends 0.5 to 128 instead of cutting it to 127.
            p[0] = uint8_t(std::lround(clamp01(c.r) * 255.0f));
            p[1] = uint8_t(std::lround(clamp01(c.g) * 255.0f));
            p[2] = uint8_t(std::lround(clamp01(c.b) * 255.0f));
            p[3] = uint8_t(std::lround(clamp01(c.a) * 255.0f));
        }
    }
    return image;
}

// --- ground -----------------------------------------------------------------------------------

Rgba meadowGround(float u, float v) {
    const float patches = tiledFbm(u, v, 4, 4, 3, 11);
    // Unequal periods stretch the noise: at 256 pixels the first octave's cells are 4 wide and 16
    // tall, which gives streaks along v.
    const float blades = tiledFbm(u, v, 64, 16, 2, 12);
    const float tufts = smoothstep(0.62f, 0.72f, tiledFbm(u, v, 8, 8, 2, 13));
    Rgba c = mix(hex(0x66bc48), hex(0x82ce58), smoothstep(0.2f, 0.8f, patches));
    c = mix(c, hex(0x94d862), tufts * 0.35f);
    return scaled(c, 0.96f + 0.08f * blades);
}

Rgba desertGround(float u, float v) {
    const float warp = tiledFbm(u, v, 3, 3, 3, 21);
    // The factors of u and v are whole numbers, so crossing the texture adds full sine cycles and
    // the ripples meet at the seam. The warp factor can be any value because the warp itself
    // wraps.
    const float ripples = 0.5f + 0.5f * std::sin(kTwoPi * (6.0f * v + 3.0f * u + 1.6f * warp));
    const float patches = tiledFbm(u, v, 4, 4, 3, 22);
    // At a pixel centre u * kSize is x + 0.5, so the cast recovers the pixel index and each pixel
    // gets its own value. This relies on the image being kSize pixels in each direction.
    const float grain = hash01(int(u * kSize), int(v * kSize), 23);
    Rgba c = mix(hex(0xf0c47e), hex(0xe2a860), smoothstep(0.35f, 0.7f, patches));
    c = scaled(c, 0.95f + 0.07f * ripples);
    return scaled(c, 0.985f + 0.03f * grain);
}

// Wind-packed snow: soft blue hollows between drifts, crusted ripples and a few sparkles.
Rgba snowGround(float u, float v) {
    const float drifts = tiledFbm(u, v, 3, 3, 4, 24);
    const float ripples =
        0.5f + 0.5f * std::sin(kTwoPi * (4.0f * u + 7.0f * v + 2.2f * tiledFbm(u, v, 2, 2, 2, 25)));
    // Only hash values above 0.985 show, roughly 1.5 percent of the pixels, and those above 0.995
    // reach full strength.
    const float sparkle = smoothstep(0.985f, 0.995f, hash01(int(u * kSize), int(v * kSize), 26));
    Rgba c = mix(hex(0xc9d9ee), hex(0xf7fbff), smoothstep(0.3f, 0.75f, drifts));
    c = scaled(c, 0.97f + 0.04f * ripples);
    return added(c, hex(0xffffff), 0.5f * sparkle);
}

// --- road -------------------------------------------------------------------------------------

struct RoadStyle {
    uint32_t asphaltDark, asphaltLight, edgeLine, laneDash;
    // Base for the road's noise fields, which use this value and offsets up to 5 from it.
    uint32_t seed;
    // Lowers the noise threshold for ice: at 0.35 the ice starts at noise 0.65 and is full at
    // 0.70. Zero skips the whole frost step, which is what styles that leave this field out get.
    float frost = 0.0f;  // share of the surface under patches of ice and drifted snow
};

// Asphalt with a solid line near each side and a dashed centre line running along v; one dash
// per texture repeat so it wraps.
Rgba road(const RoadStyle& style, float u, float v) {
    const float patches = tiledFbm(u, v, 4, 4, 3, style.seed);
    const float grain = hash01(int(u * kSize), int(v * kSize), style.seed + 1);
    const float pebbles =
        smoothstep(0.93f, 0.97f, grain) * tiledNoise(u, v, 32, 32, style.seed + 2);
    Rgba c =
        mix(hex(style.asphaltDark), hex(style.asphaltLight), smoothstep(0.15f, 0.85f, patches));
    c = scaled(c, 0.96f + 0.08f * grain);
    c = added(c, hex(0xffffff), 0.08f * pebbles);

    const float pixel = 1.0f / kSize;
    // Uses plain distance in u, with an edge softened over about two pixels. That still tiles
    // because the stripes stay clear of the borders: the left one spans 0.042 to 0.078.
    auto stripe = [&](float centre, float halfWidth) {
        return 1.0f - smoothstep(halfWidth - pixel, halfWidth + pixel, std::fabs(u - centre));
    };
    const float wear = 0.85f + 0.15f * tiledFbm(u, v, 16, 16, 2, style.seed + 3);
    const float edges = std::max(stripe(0.06f, 0.018f), stripe(0.94f, 0.018f));
    // The dash covers v from 0.25 to 0.75, so the texture's top and bottom borders both fall in
    // the gap between dashes.
    const float dashAlong =
        1.0f - smoothstep(0.25f - pixel, 0.25f + pixel, wrappedDistance(v, 0.5f));
    const float dash = stripe(0.5f, 0.02f) * dashAlong;
    // Wear runs from 0.85 to 1 and is used as the paint's opacity, so a little asphalt shows
    // through the lines.
    c = mix(c, hex(style.edgeLine), edges * wear);
    c = mix(c, hex(style.laneDash), dash * wear);
    if (style.frost > 0.0f) {
        // Glassy ice in the ruts, snow blown in from the verges.
        const float ice = smoothstep(1.0f - style.frost, 1.05f - style.frost,
                                     tiledFbm(u, v, 8, 4, 3, style.seed + 4));
        // The snow ends 0.035 from the border, short of the edge line that begins at 0.042, and
        // noise varies its strength between 0.6 and 1.
        const float verge = smoothstep(0.035f, 0.0f, std::min(u, 1.0f - u)) *
                            (0.6f + 0.4f * tiledFbm(u, v, 4, 16, 2, style.seed + 5));
        c = mix(c, mix(hex(0x9fc4e0), hex(0xd8ecfa), grain), 0.4f * ice);
        c = mix(c, hex(0xf2f7fc), verge);
    }
    return c;
}

// --- props ------------------------------------------------------------------------------------

Rgba meadowWood(float u, float v) {
    const float warp = tiledFbm(u, v, 4, 2, 3, 31);
    // Ten whole cycles across u keep the grain tiling, while the wrapping warp bends the lines as
    // they run along v.
    const float grain = 0.5f + 0.5f * std::sin(kTwoPi * (10.0f * u + 2.0f * warp));
    const float fibres = tiledFbm(u, v, 64, 4, 2, 32);
    const float knots = smoothstep(0.72f, 0.8f, tiledFbm(u, v, 6, 3, 2, 33));
    Rgba c = mix(hex(0xb87a44), hex(0x9a5f32), smoothstep(0.2f, 0.9f, grain));
    c = scaled(c, 0.94f + 0.12f * fibres);
    return mix(c, hex(0x6e4222), knots * 0.7f);
}

Rgba canyonRock(float u, float v) {
    const float warp = tiledFbm(u, v, 4, 4, 3, 41);
    // The five-colour sequence repeats five times over v, a whole number, so the top and bottom
    // borders match. The warp bends the layers.
    const float layer = fract(5.0f * v + 0.6f * warp);
    static const Rgba bands[] = {hex(0xd9764a), hex(0xe8955e), hex(0xc4603c), hex(0xf0ad72),
                                 hex(0xcf6d44)};
    const float scaledLayer = layer * 5.0f;
    const int band = int(scaledLayer);
    // The last fifth of a band fades into the next one. A layer of 0.58 scales to 2.9, so band 2
    // is halfway blended into band 3; the modulo below lets band 4 fade into band 0.
    const float blend = smoothstep(0.8f, 1.0f, scaledLayer - float(band));
    Rgba c = mix(bands[band % 5], bands[(band + 1) % 5], blend);
    // Noise passes through 0.5 along winding contours, so keeping only values within 0.025 of 0.5
    // draws thin crack lines.
    const float cracks = smoothstep(0.025f, 0.0f, std::fabs(tiledFbm(u, v, 4, 4, 2, 42) - 0.5f));
    c = scaled(c, 0.93f + 0.12f * tiledFbm(u, v, 32, 32, 2, 43));
    return mix(c, hex(0xa04a2e), cracks * 0.35f);
}

// Clear blue ice: depth shading, white fracture lines and trapped bubbles.
Rgba iceBlock(float u, float v) {
    const float depth = tiledFbm(u, v, 3, 3, 3, 44);
    Rgba c = mix(hex(0x5fa8d8), hex(0xc4e6fa), smoothstep(0.25f, 0.8f, depth));
    const float fracture =
        std::max(smoothstep(0.02f, 0.0f, std::fabs(tiledFbm(u, v, 3, 3, 2, 45) - 0.5f)),
                 0.6f * smoothstep(0.012f, 0.0f, std::fabs(tiledFbm(u, v, 5, 5, 2, 46) - 0.5f)));
    // The fine noise gives the single bubbles, and the coarse noise multiplied in confines them to
    // clusters.
    const float bubbles = smoothstep(0.86f, 0.9f, tiledNoise(u, v, 32, 32, 47)) *
                          smoothstep(0.5f, 0.7f, tiledNoise(u, v, 6, 6, 48));
    c = mix(c, hex(0xf4fbff), 0.8f * fracture);
    return added(c, hex(0xffffff), 0.25f * bubbles);
}

// --- bomb skins -------------------------------------------------------------------------------

Rgba bombClassic(float u, float v) {
    const float shade = tiledFbm(u, v, 8, 4, 2, 51);
    Rgba c = scaled(hex(0x2b2f3a), 0.92f + 0.16f * shade);
    // Two bell curves centred on v = 0.3, a wide one for the band and a narrow one for its
    // highlight. At v = 0 the wide one has fallen to about e^-18, so nothing shows at the seam.
    const float band = std::exp(-std::pow((v - 0.3f) / 0.07f, 2.0f));
    const float line = std::exp(-std::pow((v - 0.3f) / 0.012f, 2.0f));
    c = mix(c, hex(0x59627a), band * 0.7f);
    return added(c, hex(0xffffff), line * 0.12f);
}

// A four-pointed sparkle of radius `size` at (x, y), wrapping.
float glint(float u, float v, float x, float y, float size) {
    const float dx = wrappedDistance(u, x) / size, dy = wrappedDistance(v, y) / size;
    const float core = std::exp(-(dx * dx + dy * dy) * 12.0f);
    // Each arm is very thin across its own axis and fades linearly to nothing at one `size` from
    // the centre. At the centre the core and arms add up to 2.6, hence the clamp.
    const float arms = std::exp(-dx * dx * 400.0f) * std::max(0.0f, 1.0f - dy) +
                       std::exp(-dy * dy * 400.0f) * std::max(0.0f, 1.0f - dx);
    return clamp01(core + 0.8f * arms);
}

Rgba bombGolden(float u, float v) {
    const float sheen = tiledFbm(u, v, 3, 2, 2, 61);
    Rgba c = mix(hex(0xe8a828), hex(0xffd850), smoothstep(0.15f, 0.85f, sheen));
    const float stripe = 0.5f + 0.5f * std::sin(kTwoPi * (2.0f * v + 0.5f * sheen));
    c = scaled(c, 0.93f + 0.1f * stripe);
    float sparkle = 0.0f;
    for (int i = 0; i < 9; ++i) {
        const float size = 0.035f + 0.04f * hash01(i, 2, 62);
        // The second hash argument picks which property is drawn for glint i: 0 for x, 1 for y, 2
        // for size. Taking the maximum keeps overlapping glints from adding up beyond full
        // strength.
        sparkle = std::max(sparkle, glint(u, v, hash01(i, 0, 62), hash01(i, 1, 62), size));
    }
    return mix(c, hex(0xfff6d2), sparkle);
}

Rgba bombNeon(float u, float v) {
    // Four diagonal stripes per repeat, alternating colours; an even count keeps the pattern
    // wrapping in both directions.
    const float t = (u + v) * 4.0f;
    const int index = int(std::floor(t));
    // Zero on a stripe's centre line and 0.5 midway between stripes. There the halo is down to
    // about e^-9.8, so the switch of glow colour at that point is not visible.
    const float d = std::fabs(fract(t) - 0.5f);
    const Rgba glow = (index % 2 == 0) ? hex(0x3ef2ff) : hex(0xff4fd8);
    Rgba c = scaled(hex(0x1d1633), 0.95f + 0.1f * tiledFbm(u, v, 8, 8, 2, 71));
    const float halo = std::exp(-std::pow(d / 0.16f, 2.0f));
    const float core = 1.0f - smoothstep(0.035f, 0.06f, d);
    c = mix(c, glow, halo * 0.45f);
    c = mix(c, glow, core);
    return added(c, hex(0xffffff), core * 0.35f);
}

// --- coin, gate, bridge -----------------------------------------------------------------------

// Signed distance to a five-pointed star (outer radius r, inner ratio rf), point up.
float starDistance(float x, float y, float r, float rf) {
    // The two k vectors are unit normals of mirror lines, at 36 degrees to the x axis (cosine
    // 0.809, sine 0.588). Reflecting a point that lies on the positive side, along with the
    // mirroring in x, folds the star's ten half-points onto one, so a single edge is enough.
    const float k1x = 0.809016994f, k1y = -0.587785252f;
    const float k2x = -k1x, k2y = k1y;
    x = std::fabs(x);
    float d = 2.0f * std::max(k1x * x + k1y * y, 0.0f);
    x -= d * k1x;
    y -= d * k1y;
    d = 2.0f * std::max(k2x * x + k2y * y, 0.0f);
    x -= d * k2x;
    y -= d * k2y;
    x = std::fabs(x);
    // Moves the origin to the star's tip, so that the edge below starts at zero.
    y -= r;
    // Edge direction from the tip to the inner corner, which is reached at h = r. With r = 0.52
    // and rf = 0.45 that corner lies 0.234 from the centre.
    const float bax = -rf * k1y, bay = rf * k1x - 1.0f;
    const float h = std::clamp((x * bax + y * bay) / (bax * bax + bay * bay), 0.0f, r);
    const float px = x - bax * h, py = y - bay * h;
    // The side of the edge line gives the sign: negative inside the star, positive outside.
    const float sign = (y * bax - x * bay) < 0.0f ? -1.0f : 1.0f;
    return std::sqrt(px * px + py * py) * sign;
}

Rgba coin(float u, float v) {
    const float x = (u - 0.5f) * 2.0f, y = (0.5f - v) * 2.0f;  // y up
    const float r = std::sqrt(x * x + y * y);
    // Coordinates here span 2 units over kSize pixels, so a pixel is twice as wide as in the
    // shaders that work directly in u and v.
    const float pixel = 2.0f / kSize;
    // Light from the upper left: bevels facing it are brighter.
    const float facing = r > 0.0f ? (-x * 0.6f + y * 0.8f) / r : 0.0f;
    Rgba c = mix(hex(0xffd84a), hex(0xf0b428), smoothstep(0.0f, 0.8f, r));
    const float rim = smoothstep(0.78f - pixel, 0.78f + pixel, r);
    const Rgba rimColour = scaled(hex(0xe8a422), 1.0f + 0.22f * facing);
    c = mix(c, rimColour, rim);
    const float groove = std::exp(-std::pow((r - 0.78f) / 0.018f, 2.0f));
    c = scaled(c, 1.0f - 0.25f * groove);

    const float star = starDistance(x, y, 0.52f, 0.45f);
    const float e = 0.01f;
    // Central differences approximate the gradient of the star's distance. Only its direction
    // matters, since it is divided by its length below, so the step size is not divided out.
    const float gx = starDistance(x + e, y, 0.52f, 0.45f) - starDistance(x - e, y, 0.52f, 0.45f);
    const float gy = starDistance(x, y + e, 0.52f, 0.45f) - starDistance(x, y - e, 0.52f, 0.45f);
    const float glen = std::sqrt(gx * gx + gy * gy);
    // The raised edge faces outwards (against the distance gradient).
    const float bevelLight = glen > 0.0f ? (gx * 0.6f - gy * 0.8f) / glen : 0.0f;
    const float inside = 1.0f - smoothstep(-pixel, pixel, star);
    const float bevel = inside * smoothstep(-0.06f, -0.02f, star);
    c = mix(c, hex(0xffe680), inside);
    c = scaled(c, 1.0f + 0.3f * bevel * bevelLight);
    // Fades to fully transparent over the last 1.5 pixels before r = 1, where the circle touches
    // the image border.
    c.a = 1.0f - smoothstep(1.0f - pixel * 1.5f, 1.0f, r);
    return c;
}

// White so each gate material tints it: clearer in the middle, a bright frame, diagonal sheen.
Rgba gateGlass(float u, float v) {
    const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
    const float frame = 1.0f - smoothstep(0.035f, 0.045f, edge);
    const float sheen = std::exp(-std::pow((u + 0.6f * v - 0.45f) / 0.06f, 2.0f)) +
                        0.6f * std::exp(-std::pow((u + 0.6f * v - 0.62f) / 0.025f, 2.0f));
    const float shade = 0.78f + 0.22f * (1.0f - v);
    // Alpha grows from 0.45 at the top to 0.75 at the bottom; the sheen and frame mixes below
    // raise it further, up to opaque in the frame.
    Rgba c{shade, shade, shade, 0.45f + 0.3f * v};
    c = mix(c, Rgba{1, 1, 1, 1}, clamp01(sheen * 0.5f));
    return mix(c, Rgba{1, 1, 1, 1}, frame);
}

// Planks run along u, eight per repeat, each with its own tint and a butt joint.
Rgba bridgePlanks(float u, float v) {
    constexpr int kPlanks = 8;
    const float along = v * kPlanks;
    // v stays below 1 at pixel centres, so the index runs from 0 to 7. For v = 0.3, along is 2.4:
    // plank 2, 0.4 of the way across.
    const int plank = int(along);
    const float across = along - float(plank);  // 0..1 within the plank
    const float tint = hash01(plank, 0, 81);
    const float joint = hash01(plank, 1, 81);
    const float warp = tiledFbm(u, v, 2, 8, 3, 82);
    const float grain = 0.5f + 0.5f * std::sin(kTwoPi * (3.0f * across + 2.5f * warp));
    Rgba c = mix(hex(0xd9a566), hex(0xc08a4c), tint * 0.7f);
    c = scaled(c, 0.92f + 0.1f * grain);
    c = scaled(c, 0.96f + 0.08f * tiledFbm(u, v, 64, 32, 1, 83));

    const float pixel = 1.0f / kSize;
    // across counts in planks, so pixel widths are multiplied by kPlanks: 3 pixels are 3 / 32 of a
    // plank. The gap is darkest at the seam and fades out over that width on both sides.
    const float gap =
        1.0f - smoothstep(0.0f, 3.0f * pixel * kPlanks, std::min(across, 1.0f - across));
    const float jointGap = 1.0f - smoothstep(pixel, 2.5f * pixel, wrappedDistance(u, joint));
    // A lighter lip along the top of every plank reads as a bevel.
    const float lip = smoothstep(0.02f, 0.06f, across) * (1.0f - smoothstep(0.06f, 0.12f, across));
    c = added(c, hex(0xffffff), 0.1f * lip);
    // Two nails at 0.3 and 0.7 of the plank's width, just past the joint. Dividing by kPlanks
    // turns across back into units of v so that the heads are round, and the wrapped distance
    // covers a joint close to the right border.
    const float nails = std::max(
        1.0f - smoothstep(0.6f * pixel * 6, pixel * 6,
                          std::hypot(wrappedDistance(u, joint + 0.03f), (across - 0.3f) / kPlanks)),
        1.0f -
            smoothstep(0.6f * pixel * 6, pixel * 6,
                       std::hypot(wrappedDistance(u, joint + 0.03f), (across - 0.7f) / kPlanks)));
    c = mix(c, hex(0x6b6660), nails);
    // Gaps go on last so that they cover the tint, lip and nails.
    return mix(c, hex(0x5a3a1e), std::max(gap, jointGap));
}

// --- sprites ----------------------------------------------------------------------------------

Rgba particle(float u, float v) {
    const float dx = (u - 0.5f) * 2.0f, dy = (v - 0.5f) * 2.0f;
    const float r2 = dx * dx + dy * dy;
    // Value and slope both reach zero at the circle's rim, so no edge shows. The test is needed
    // because the square would rise again outside: in the corners, where r2 nears 2, it would be
    // close to 1.
    const float falloff = r2 < 1.0f ? (1.0f - r2) * (1.0f - r2) : 0.0f;
    return {1, 1, 1, falloff};
}

// Rounded rectangle in white and greys: a light top edge and a darker lip along the bottom.
Rgba uiButton(float u, float v) {
    const float px = u * kSize, py = v * kSize;
    constexpr float kMargin = 4.0f, kRadius = 56.0f;
    // Distance to the rounded rectangle shrunk by `inset` and raised by `lift` pixels.
    auto roundedDistance = [&](float inset, float lift) {
        // The radius shrinks with the inset, so the inner outline stays parallel to the outer one.
        // An inset of 6 turns half size 124 and radius 56 into 118 and 50.
        const float half = kSize * 0.5f - kMargin - inset, radius = kRadius - inset;
        const float qx = std::fabs(px - kSize * 0.5f) - (half - radius);
        const float qy = std::fabs(py + lift - kSize * 0.5f) - (half - radius);
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
    const float outer = roundedDistance(0.0f, 0.0f);
    // The face sits slightly higher than the shape, leaving a shaded lip below it.
    const float faceDistance = roundedDistance(6.0f, 10.0f);
    const float face = 1.0f - smoothstep(-1.0f, 1.0f, faceDistance);
    // A highlight strongest 10 pixels inside the face's outline and gone at 4 and 22. The last
    // factor limits it to the upper part, fading it out between v = 0.25 and 0.5.
    const float topLight = smoothstep(-4.0f, -10.0f, faceDistance) *
                           (1.0f - smoothstep(-10.0f, -22.0f, faceDistance)) *
                           (1.0f - smoothstep(0.25f, 0.5f, v));
    const float body = 0.9f + 0.06f * (1.0f - v);
    Rgba c = mix(Rgba{0.72f, 0.72f, 0.72f, 1}, Rgba{body, body, body, 1}, face);
    c = mix(c, Rgba{1, 1, 1, 1}, topLight);
    // Alpha comes from the outer shape alone. The raised face reaches above that shape's top edge,
    // and this cuts it off there.
    c.a = 1.0f - smoothstep(-1.0f, 1.0f, outer);
    return c;
}

// A padlock for locked shop items: a gold body with a keyhole under a steel shackle.
Rgba uiLock(float u, float v) {
    const float x = (u - 0.5f) * 2.0f, y = (0.5f - v) * 2.0f;  // y up
    const float pixel = 2.0f / kSize;
    // Signed distance to a rounded rectangle of half size (hx, hy) and corner radius r.
    auto box = [](float px, float py, float hx, float hy, float r) {
        const float qx = std::fabs(px) - (hx - r), qy = std::fabs(py) - (hy - r);
        return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
               std::min(std::max(qx, qy), 0.0f) - r;
    };
    const float body = box(x, y + 0.34f, 0.66f, 0.5f, 0.16f);
    // The shackle's arch over its two legs, which end inside the body.
    const float archY = y - 0.2f;
    // Distance to a bar with centre line at radius 0.42 and half thickness 0.12, bent above archY
    // = 0 and straight below. Under y = -0.3 the constant 1 means well outside, which ends the
    // legs.
    const float shackle = archY > 0.0f ? std::fabs(std::hypot(x, archY) - 0.42f) - 0.12f
                          : y > -0.3f  ? std::fabs(std::fabs(x) - 0.42f) - 0.12f
                                       : 1.0f;
    // The smaller of two distances is the union of the shapes, here a circle and the slot below
    // it.
    const float keyhole =
        std::min(std::hypot(x, y + 0.24f) - 0.13f, box(x, y + 0.46f, 0.06f, 0.2f, 0.03f));

    const float inBody = 1.0f - smoothstep(-pixel, pixel, body);
    const float inShackle = 1.0f - smoothstep(-pixel, pixel, shackle);
    const float inHole = 1.0f - smoothstep(-pixel, pixel, keyhole);
    // Lit from above: the shackle's outer side and the body's top are brighter.
    const Rgba steel = mix(hex(0x8a93a6), hex(0xe4e9f2), clamp01(0.5f + 0.8f * archY));
    Rgba c = steel;
    const Rgba gold = mix(hex(0xc98a16), hex(0xffd24a), clamp01((y + 0.84f) / 1.0f));
    const float rim = smoothstep(-0.08f, -0.02f, body);
    // The body is drawn over the steel and so hides the ends of the legs. Pixels outside both
    // shapes keep the steel colour but get zero alpha.
    c = mix(c, mix(gold, hex(0x8a5a0e), rim), inBody);
    c = mix(c, hex(0x3a2608), inHole * inBody);
    c.a = std::max(inBody, inShackle);
    return c;
}

// The cross-promotion banner's picture until its video is ready: a play button on a dusk
// gradient.
Rgba uiVideoPreview(float u, float v) {
    const float x = (u - 0.5f) * 2.0f, y = (0.5f - v) * 2.0f;  // y up
    const float pixel = 2.0f / kSize;
    Rgba c = mix(hex(0x2a3f7a), hex(0x7a3f8a), clamp01(0.5f - 0.5f * y + 0.2f * x));
    const float r = std::sqrt(x * x + y * y);
    const float disc = 1.0f - smoothstep(0.42f - pixel, 0.42f + pixel, r);
    c = mix(c, Rgba{1, 1, 1, 1}, 0.9f * disc);
    // Triangle pointing right, its centre of area on the disc's centre.
    const float tx = x + 0.06f;
    // The largest of the edge distances, negative inside. Each edge lies 0.14 from tx = 0, y = 0,
    // and the absolute value lets one slanted edge serve for both, meeting in a tip at tx = 0.28.
    const float inside = std::max({-tx - 0.14f, tx * 0.5f + std::fabs(y) * 0.866f - 0.14f});
    const float triangle = 1.0f - smoothstep(-pixel, pixel, inside);
    c = mix(c, hex(0x2a3f7a), triangle * disc);
    return c;
}

}  // namespace

std::vector<SynthTexture> synthGameTextures() {
    const RoadStyle meadowRoad{0x66594f, 0x6f6258, 0xf4f1ea, 0xf4f1ea, 91};
    const RoadStyle desertRoad{0x82695a, 0x8a7061, 0xf6efe2, 0xffd24a, 95};
    const RoadStyle snowRoad{0x4d5666, 0x5a6476, 0xf0f6ff, 0xe0483c, 97, 0.35f};
    struct Entry {
        const char* name;
        Shader shader;
        bool tiles;
    };
    // The road lambdas hold references to the local styles, so these entries must not outlive the
    // function. The tiles flag is not checked against the shader: set it only for one whose
    // opposite borders match.
    const Entry entries[] = {
        {"meadow_ground", meadowGround, true},
        {"meadow_road", [&](float u, float v) { return road(meadowRoad, u, v); }, true},
        {"meadow_wood", meadowWood, true},
        {"desert_ground", desertGround, true},
        {"desert_road", [&](float u, float v) { return road(desertRoad, u, v); }, true},
        {"desert_rock", canyonRock, true},
        {"snow_ground", snowGround, true},
        {"snow_road", [&](float u, float v) { return road(snowRoad, u, v); }, true},
        {"ice", iceBlock, true},
        {"bomb_classic", bombClassic, true},
        {"bomb_golden", bombGolden, true},
        {"bomb_neon", bombNeon, true},
        {"coin", coin, false},
        {"gate_glass", gateGlass, false},
        {"bridge_planks", bridgePlanks, true},
        {"particle", particle, false},
        {"ui_button", uiButton, false},
        {"ui_lock", uiLock, false},
        {"ui_video_preview", uiVideoPreview, false},
    };
    std::vector<SynthTexture> textures;
    for (const Entry& entry : entries)
        textures.push_back({entry.name, paint(kSize, kSize, entry.shader), entry.tiles});
    return textures;
}

}  // namespace engine
