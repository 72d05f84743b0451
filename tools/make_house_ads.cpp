// Makes the house ads that play when no ad server is configured: a short video of the game's
// pitch (bombs piling up on a road, the title, "Play now") with a jingle, a banner picture, and
// the three VAST responses that name them (banner, interstitial, rewarded).
//
//   make_house_ads [CONTENT_DIR]   (default: content; writes into CONTENT_DIR/ads)
//
// Frames are drawn here and piped as raw RGBA into the ffmpeg program (started directly, no
// shell), which encodes H.264 video and AAC sound into an MP4.

#include "engine/image/image_io.h"

#include <spawn.h>
#include <stb_truetype.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. encode() passes it on so that ffmpeg inherits the
// environment of this process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// linearAd() repeats the size and the length as literal text, so a change here must be made there
// too. Both sides must stay even, since the video is encoded with yuv420p, which halves the colour
// planes. Length times rate gives 240 frames.
constexpr int kWidth = 360;
constexpr int kHeight = 640;
constexpr int kFps = 30;
constexpr double kSeconds = 8.0;
constexpr int kSampleRate = 44100;
// Goes into the XML inside CDATA, so an ampersand needs no escape, but the text must not contain
// the sequence that closes a CDATA section.
constexpr const char* kClickThrough =
    "https://play.google.com/store/apps/details?id=com.tavrin.blastline";

// Channels run from 0 to 1. blend() scales them by 255 and does not clamp them, so a larger value
// would wrap around in the byte.
struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rows of RGBA bytes from the top down, the layout that both the ffmpeg pipe and the PNG writer
// are given. Every shape ends in blend(), which drops pixels outside the canvas, so shapes may
// hang over the edges. Later calls paint over earlier ones.
class Canvas {
  public:
    Canvas(int width, int height)
        : width_(width), height_(height), rgba_(size_t(width) * height * 4) {}

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }

    void blend(int x, int y, Rgb c, float alpha) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0.0f) return;
        uint8_t* p = &rgba_[(size_t(y) * width_ + x) * 4];
        const float a = std::min(alpha, 1.0f);
        // Moves the byte towards the colour by the share `a`: 0 blended with 1.0 at alpha 0.5
        // gives 127.5, rounded to 128. Alpha is then set to opaque whatever the share was.
        p[0] = uint8_t(std::lround(p[0] + (c.r * 255.0f - p[0]) * a));
        p[1] = uint8_t(std::lround(p[1] + (c.g * 255.0f - p[1]) * a));
        p[2] = uint8_t(std::lround(p[2] + (c.b * 255.0f - p[2]) * a));
        p[3] = 255;
    }

    // Dividing by height - 1 gives the last row exactly the bottom colour, and needs a canvas of
    // at least two rows.
    void verticalGradient(Rgb top, Rgb bottom) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                blend(x, y, mix(top, bottom, float(y) / float(height_ - 1)), 1.0f);
    }

    // Anti-aliased disc.
    void disc(float cx, float cy, float radius, Rgb c, float alpha = 1.0f) {
        for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); ++y)
            for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); ++x) {
                // Measured from the pixel's centre, which makes the edge fade over one pixel: with
                // radius 15 a distance of 14.5 is fully covered, 15 half and 15.5 not at all. The
                // box scanned is a pixel larger on each side to include that rim.
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                blend(x, y, c, alpha * std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
            }
    }

    void roundedRect(float x0, float y0, float x1, float y1, float radius, Rgb c,
                     float alpha = 1.0f) {
        for (int y = int(y0); y < int(std::ceil(y1)); ++y)
            for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
                // Finds the nearest point of the rectangle shrunk by the radius; the distance to
                // it is 0 inside and grows only near the edges, which rounds the corners. The
                // radius may be at most half the shorter side, or the clamp gets crossed limits. A
                // bomb's neck at radius 15 is 7.5 by 5.25, so its corner radius of 2 fits.
                const float px = std::clamp(x + 0.5f, x0 + radius, x1 - radius);
                const float py = std::clamp(y + 0.5f, y0 + radius, y1 - radius);
                const float d = std::hypot(x + 0.5f - px, y + 0.5f - py);
                blend(x, y, c, alpha * std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
            }
    }

    // A road seen from behind the vehicle: a trapezoid narrowing to the horizon.
    void road(float horizon, Rgb asphalt, Rgb stripe, float stripeShift) {
        for (int y = int(horizon); y < height_; ++y) {
            // Runs from 0 at the horizon to almost 1 at the bottom. On the 360-wide canvas half
            // the road grows from 20 to nearly 218 pixels, more than half the picture, and blend()
            // cuts off the rest.
            const float depth = (y - horizon) / (height_ - horizon);
            const float half = 20.0f + depth * width_ * 0.55f;
            // The first half of each unit of phase is painted. The exponent below 1 makes the
            // phase change fastest near the horizon, so stripes are short there and longer in
            // front. Only the fraction of the shift matters: at 1.5 per second the pattern repeats
            // every two thirds of a second.
            const bool stripeOn =
                std::fmod(std::pow(depth, 0.35f) * 10.0f + stripeShift, 1.0f) < 0.5f;
            for (int x = int(width_ / 2 - half); x < int(width_ / 2 + half); ++x) {
                blend(x, y, asphalt, 1.0f);
                if (stripeOn && std::abs(x - width_ / 2) < 1.0f + depth * 5.0f)
                    blend(x, y, stripe, 1.0f);
            }
        }
    }

  private:
    int width_, height_;
    std::vector<uint8_t> rgba_;
};

// Text drawn from the game's bold font.
class TextPainter {
  public:
    bool load(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // The font info keeps pointing into these bytes, so they must stay alive and unchanged
        // while text is drawn. A file that cannot be opened leaves them empty and load() returns
        // false.
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !bytes_.empty() && stbtt_InitFont(&font_, bytes_.data(), 0);
    }

    // Adds up the advances without kerning, just as centred() moves its pen; the two must agree or
    // the text is off centre. Each char is taken as a whole code point, so the text has to be
    // ASCII.
    float width(const std::string& text, float pixels) const {
        const float scale = stbtt_ScaleForPixelHeight(&font_, pixels);
        float x = 0.0f;
        for (char c : text) {
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&font_, c, &advance, &bearing);
            x += advance * scale;
        }
        return x;
    }

    // `text` centred on `cx` with its baseline at `baseline`, with a dark outline.
    void centred(Canvas& canvas, const std::string& text, float cx, float baseline, float pixels,
                 Rgb color, float alpha = 1.0f) const {
        const float scale = stbtt_ScaleForPixelHeight(&font_, pixels);
        float x = cx - width(text, pixels) / 2.0f;
        for (char c : text) {
            int w = 0, h = 0, ox = 0, oy = 0;
            // A space has no bitmap: its size stays 0, the loops below do nothing and only the pen
            // moves on.
            unsigned char* bitmap =
                stbtt_GetCodepointBitmap(&font_, scale, scale, c, &w, &h, &ox, &oy);
            // The whole dark copy of a glyph, one and two pixels down and to the right, goes
            // first. In a single pass it would darken pixels of the face already drawn.
            for (int pass = 0; pass < 2; ++pass)
                for (int y = 0; y < h; ++y)
                    for (int px = 0; px < w; ++px) {
                        const float coverage = bitmap[y * w + px] / 255.0f;
                        // The fraction is dropped only for drawing. `x` itself keeps it, so
                        // rounding errors do not add up along the line.
                        const int tx = int(x) + ox + px;
                        const int ty = int(baseline) + oy + y;
                        if (pass == 0) {
                            for (int d = 1; d <= 2; ++d)
                                canvas.blend(tx + d, ty + d, {0.1f, 0.05f, 0.05f},
                                             coverage * alpha * 0.6f);
                        } else {
                            canvas.blend(tx, ty, color, coverage * alpha);
                        }
                    }
            stbtt_FreeBitmap(bitmap, nullptr);
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&font_, c, &advance, &bearing);
            x += advance * scale;
        }
    }

  private:
    std::vector<unsigned char> bytes_;
    stbtt_fontinfo font_{};
};

// Painted from back to front: shadow, body, highlight, neck, spark. `spark` is meant to be 0 to 1
// and sets the spark's radius, from 3.3 to 4.8 pixels on a bomb of radius 15.
void bomb(Canvas& canvas, float cx, float cy, float radius, float spark) {
    canvas.disc(cx + radius * 0.15f, cy + radius * 0.2f, radius, {0.0f, 0.0f, 0.0f}, 0.35f);
    canvas.disc(cx, cy, radius, {0.13f, 0.13f, 0.17f});
    canvas.disc(cx - radius * 0.35f, cy - radius * 0.35f, radius * 0.3f, {0.55f, 0.58f, 0.68f},
                0.8f);
    canvas.roundedRect(cx - radius * 0.25f, cy - radius * 1.2f, cx + radius * 0.25f,
                       cy - radius * 0.85f, 2.0f, {0.4f, 0.4f, 0.45f});
    canvas.disc(cx + radius * 0.1f, cy - radius * 1.35f, radius * (0.22f + 0.1f * spark),
                {1.0f, 0.75f, 0.2f});
}

// Starts fast and slows down: half the time gives 0.75. The clamp holds the result at 1
// afterwards, so callers can pass a time that keeps growing.
float easeOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t);
}

// The picture depends on `t` alone. The gradient repaints every pixel first, so encode() can use
// one canvas for all frames without clearing it.
void drawFrame(Canvas& canvas, const TextPainter& text, double t) {
    canvas.verticalGradient({0.36f, 0.66f, 0.95f}, {0.78f, 0.9f, 0.98f});
    const float horizon = 300.0f;
    for (int y = int(horizon); y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            canvas.blend(x, y,
                         mix({0.45f, 0.72f, 0.35f}, {0.3f, 0.55f, 0.22f},
                             (y - horizon) / (canvas.height() - horizon)),
                         1.0f);
    canvas.road(horizon, {0.35f, 0.35f, 0.38f}, {0.95f, 0.95f, 0.9f}, float(t) * 1.5f);

    // The pile grows: one more bomb every 0.12 s during the first five seconds.
    const int bombs = std::min(40, int(t / 0.12));
    int placed = 0;
    for (int row = 0; placed < bombs; ++row) {
        // Rows shrink from 7 bombs to 1, so the pile has room for 28. The break ends the loop when
        // `bombs` asks for more than that.
        const int inRow = 7 - row;
        if (inRow <= 0) break;
        for (int i = 0; i < inRow && placed < bombs; ++i, ++placed) {
            // Centres each row: the lowest runs from x 78 to 282, and the next, with one bomb
            // fewer, starts at 95, over the gaps. Each row lies 28 pixels higher and is painted
            // over the one below.
            const float x = kWidth / 2.0f + (i - (inRow - 1) / 2.0f) * 34.0f;
            const float y = 560.0f - row * 28.0f;
            // The sine is mapped to 0 to 1, and adding the bomb's number shifts its phase so that
            // the sparks do not flicker together.
            bomb(canvas, x, y, 15.0f, float(std::sin(t * 12.0 + placed) * 0.5 + 0.5));
        }
    }

    // One value drives both slide and fade: over 0.8 s the baseline moves from 70 down to 110
    // while the text becomes opaque.
    const float titleIn = easeOut(float(t / 0.8));
    text.centred(canvas, "BLASTLINE", kWidth / 2.0f, 70.0f + 40.0f * titleIn, 54.0f,
                 {1.0f, 0.86f, 0.25f}, titleIn);
    if (t > 1.5)
        text.centred(canvas, "Stack the bombs.", kWidth / 2.0f, 170.0f, 30.0f, {1.0f, 1.0f, 1.0f},
                     easeOut(float(t - 1.5)));
    if (t > 2.5)
        text.centred(canvas, "Blast the boss!", kWidth / 2.0f, 210.0f, 30.0f, {1.0f, 1.0f, 1.0f},
                     easeOut(float(t - 2.5)));
    if (t > 5.5) {
        const float pulse = 1.0f + 0.04f * float(std::sin(t * 8.0));
        // These are half sizes, so the button is 300 by 68 pixels and swells and shrinks by 4
        // percent. It is painted last because it overlaps the foot of the pile.
        const float w = 150.0f * pulse, h = 34.0f * pulse;
        canvas.roundedRect(kWidth / 2.0f - w, 600.0f - h, kWidth / 2.0f + w, 600.0f + h, 20.0f,
                           {0.95f, 0.35f, 0.2f});
        text.centred(canvas, "PLAY NOW", kWidth / 2.0f, 614.0f, 36.0f, {1.0f, 1.0f, 1.0f});
    }
}

void drawBanner(Canvas& canvas, const TextPainter& text) {
    canvas.verticalGradient({0.98f, 0.55f, 0.2f}, {0.85f, 0.25f, 0.15f});
    // All measures below are for a height of 100 and scale with it; main() draws at exactly 100,
    // so here the factor is 1.
    const float s = canvas.height() / 100.0f;
    for (int i = 0; i < 3; ++i)
        bomb(canvas, (30.0f + i * 34.0f) * s, 62.0f * s, 15.0f * s, 1.0f);
    text.centred(canvas, "BLASTLINE", canvas.width() * 0.48f, 48.0f * s, 40.0f * s,
                 {1.0f, 0.92f, 0.4f});
    text.centred(canvas, "Stack bombs, blast the boss", canvas.width() * 0.48f, 80.0f * s,
                 20.0f * s, {1.0f, 1.0f, 1.0f});
    canvas.roundedRect(canvas.width() - 150.0f * s, 25.0f * s, canvas.width() - 15.0f * s,
                       75.0f * s, 18.0f * s, {0.2f, 0.6f, 0.25f});
    text.centred(canvas, "PLAY", canvas.width() - 82.5f * s, 62.0f * s, 30.0f * s,
                 {1.0f, 1.0f, 1.0f});
}

// A cheerful arpeggio with a thump on each beat: 16-bit mono PCM.
std::vector<int16_t> jingle() {
    const int samples = int(kSeconds * kSampleRate);
    std::vector<int16_t> pcm(size_t(samples), 0);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25};
    const double noteLength = 0.25;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / kSampleRate;
        const int note = int(t / noteLength);
        const double local = t - note * noteLength;
        // Each note starts at full strength and falls to about a tenth within its 0.25 s. The
        // second factor stays at 1 until 7.5 s and then fades the melody to silence; the thump is
        // not faded.
        const double envelope = std::exp(-local * 9.0) * std::min(1.0, (kSeconds - t) * 2.0);
        double v = 0.22 * envelope * std::sin(2.0 * M_PI * notes[note % 6] * t);
        const double beat = std::fmod(t, 0.5);
        // The sine runs on the time since the beat, so every thump starts from zero and not with a
        // click.
        v += 0.35 * std::exp(-beat * 30.0) * std::sin(2.0 * M_PI * 70.0 * beat);
        // The two parts peak at 0.57 together, so the clamp only guards against later changes.
        // 32000 stays below the 16-bit limit of 32767.
        pcm[size_t(i)] = int16_t(std::clamp(v, -1.0, 1.0) * 32000.0);
    }
    return pcm;
}

bool writeWav(const fs::path& file, const std::vector<int16_t>& pcm) {
    std::ofstream out(file, std::ios::binary);
    // Writes the bytes in the machine's own order. WAV is little-endian, so the tool relies on
    // running on such a machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4);
    // Counts what follows this field: the 44-byte header less its first 8 bytes, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // The format block: its length of 16, PCM, one channel, the sample rate, bytes per second,
    // bytes per sample frame and bits per sample. The order is fixed, and the values must match
    // what jingle() returns.
    u32(16);
    u16(1);
    u16(1);
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
    return bool(out);
}

// Runs ffmpeg with `arguments`, writing the frames to its standard input.
bool encode(const std::vector<std::string>& arguments, const TextPainter& text) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    // ffmpeg must not keep a copy of the write end. It would count as a writer to its own input,
    // which would then never end.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process only writes. If it kept the read end, the pipe would still have a reader after
    // ffmpeg exits, and a write into the full pipe would wait forever.
    close(pipeEnds[0]);
    if (spawned != 0) {
        close(pipeEnds[1]);
        std::fprintf(stderr, "make_house_ads: cannot start ffmpeg\n");
        return false;
    }
    Canvas canvas(kWidth, kHeight);
    bool written = true;
    for (int frame = 0; frame < int(kSeconds * kFps) && written; ++frame) {
        drawFrame(canvas, text, double(frame) / kFps);
        const auto& rgba = canvas.rgba();
        size_t done = 0;
        while (done < rgba.size()) {
            // A frame is 921600 bytes and a pipe may accept only part of it, so the rest is
            // offered again from `done` on.
            const ssize_t n = write(pipeEnds[1], rgba.data() + done, rgba.size() - done);
            if (n <= 0) {
                written = false;
                break;
            }
            done += size_t(n);
        }
    }
    // Closing the pipe tells ffmpeg that the frames are over. It has to come before the wait, or
    // both processes would wait for each other.
    close(pipeEnds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string linearAd(const char* id, const char* title, const char* skipOffset) {
    // A null offset leaves the attribute out, so the rewarded ad offers no skip. The leading space
    // separates it from the tag name.
    const std::string skip = skipOffset ? std::string(" skipoffset=\"") + skipOffset + "\"" : "";
    // `id` and `title` are inserted without escaping, so they must hold no XML special characters.
    // The file name has to match the video that main() writes.
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- House ad of the game itself, served from the content directory when no ad server is set. -->
<VAST version="4.1">
  <Ad id=")") +
           id + R"(">
    <InLine>
      <AdSystem version="1">Blastline house ads</AdSystem>
      <AdTitle>)" +
           title + R"(</AdTitle>
      <Creatives>
        <Creative id=")" +
           id + R"(-video">
          <Linear)" +
           skip + R"(>
            <Duration>00:00:08</Duration>
            <VideoClicks>
              <ClickThrough><![CDATA[)" +
           kClickThrough + R"(]]></ClickThrough>
            </VideoClicks>
            <MediaFiles>
              <MediaFile delivery="progressive" type="video/mp4" width="360" height="640" bitrate="600">house_video.mp4</MediaFile>
            </MediaFiles>
          </Linear>
        </Creative>
      </Creatives>
    </InLine>
  </Ad>
</VAST>
)";
}

// Carries only a companion picture and no video. The stated 320x50 is half the size of the PNG
// that main() draws, with the same shape.
std::string bannerAd() {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- House banner of the game itself, served from the content directory when no ad server is set. -->
<VAST version="4.1">
  <Ad id="house-banner">
    <InLine>
      <AdSystem version="1">Blastline house ads</AdSystem>
      <AdTitle>Blastline banner</AdTitle>
      <Creatives>
        <Creative id="house-banner-picture">
          <CompanionAds>
            <Companion width="320" height="50">
              <StaticResource creativeType="image/png">house_banner.png</StaticResource>
              <CompanionClickThrough><![CDATA[)") +
           kClickThrough + R"(]]></CompanionClickThrough>
            </Companion>
          </CompanionAds>
        </Creative>
      </Creatives>
    </InLine>
  </Ad>
</VAST>
)";
}

bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [CONTENT_DIR]\n", argv[0]);
        return 2;
    }
    const fs::path content = argc == 2 ? argv[1] : "content";
    const fs::path dir = content / "ads";
    // Shared by the calls whose failure is not reported here: a directory that could not be made
    // shows up as a failed write below.
    std::error_code ec;
    fs::create_directories(dir, ec);
    TextPainter text;
    if (!text.load(content / "fonts" / "DejaVuSans-Bold.ttf")) {
        std::fprintf(stderr, "make_house_ads: cannot read %s\n",
                     (content / "fonts" / "DejaVuSans-Bold.ttf").c_str());
        return 1;
    }

    Canvas banner(640, 100);
    drawBanner(banner, text);
    engine::Image bannerImage;
    bannerImage.width = banner.width();
    bannerImage.height = banner.height();
    bannerImage.rgba = banner.rgba();
    std::string error;
    if (!engine::writePng(dir / "house_banner.png", bannerImage, error)) {
        std::fprintf(stderr, "make_house_ads: %s\n", error.c_str());
        return 1;
    }

    const fs::path wav = dir / "house_jingle.tmp.wav";
    if (!writeWav(wav, jingle())) {
        std::fprintf(stderr, "make_house_ads: cannot write %s\n", wav.c_str());
        return 1;
    }
    const fs::path video = dir / "house_video.mp4";
    // Options before an input describe that input. Raw frames have no header, so format, size and
    // rate must be given, and "-" reads them from the pipe. The second -pix_fmt sets the output
    // format. +faststart moves the index to the front of the file, so playback can begin before
    // all of it has arrived.
    const bool encoded =
        encode({"ffmpeg",    "-loglevel",
                "error",     "-y",
                "-f",        "rawvideo",
                "-pix_fmt",  "rgba",
                "-s",        std::to_string(kWidth) + "x" + std::to_string(kHeight),
                "-r",        std::to_string(kFps),
                "-i",        "-",
                "-i",        wav.string(),
                "-c:v",      "libx264",
                "-preset",   "slow",
                "-crf",      "28",
                "-pix_fmt",  "yuv420p",
                "-c:a",      "aac",
                "-b:a",      "64k",
                "-movflags", "+faststart",
                "-shortest", video.string()},
               text);
    // Removed before the result is checked, so the temporary sound file does not stay behind when
    // encoding fails.
    fs::remove(wav, ec);
    if (!encoded) {
        std::fprintf(stderr, "make_house_ads: encoding %s failed\n", video.c_str());
        return 1;
    }

    // Written last, so the media these files name already exist. The first failure skips the
    // remaining writes.
    if (!writeText(dir / "interstitial.xml",
                   linearAd("house-interstitial", "Blastline", "00:00:03")) ||
        !writeText(dir / "rewarded.xml", linearAd("house-rewarded", "Blastline", nullptr)) ||
        !writeText(dir / "banner.xml", bannerAd())) {
        std::fprintf(stderr, "make_house_ads: cannot write the VAST files in %s\n", dir.c_str());
        return 1;
    }
    for (const char* name :
         {"house_video.mp4", "house_banner.png", "interstitial.xml", "rewarded.xml", "banner.xml"})
        std::printf("%s\n", (dir / name).c_str());
    return 0;
}
