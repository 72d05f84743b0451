// VideoDecoder in the browser: a <video> element plays the file (from the page's file system,
// through a blob: address, so its pictures are same-origin and may be read back) with its own
// sound, and each frame due is drawn into a canvas and copied into the picture the desktop
// decoder would fill. The element follows the player's clock: it plays while frames are asked
// for, pauses when they stop being asked for (the player paused or went), and seeks when it
// drifts from the clock.

#include "engine/media/video_decoder.h"

#include "engine/ui/draw.h"

#include <emscripten/emscripten.h>
#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {

namespace {

// Creates the element for `size` bytes of a video file; returns its key.
// clang-format off
EM_JS(int, blastline_video_open, (const uint8_t* data, int size, int loop, int maxSide), {
    Module.blastlineVideos = Module.blastlineVideos || new Map();
    Module.blastlineVideoKey = (Module.blastlineVideoKey || 0) + 1;
    const key = Module.blastlineVideoKey;
    const video = document.createElement("video");
    const url = URL.createObjectURL(new Blob([HEAPU8.slice(data, data + size)]));
    video.playsInline = true;
    video.preload = "auto";
    video.loop = !!loop;
    const entry = {video : video, url : url, asked : 0, error : "", canvas : null, maxSide : maxSide};
    video.addEventListener("error", () => {
        const e = video.error;
        entry.error = "the browser cannot play it" + (e ? " (" + (e.message || "code " + e.code) + ")" : "");
    });
    // Nobody has asked for frames for a second (far longer than the slowest frame): the player
    // paused or went, or the page is hidden.
    entry.watch = setInterval(() => {
        if (!video.paused && !entry.starting && performance.now() - entry.asked > 1000) video.pause();
    }, 250);
    video.src = url;
    Module.blastlineVideos.set(key, entry);
    return key;
});
// clang-format on

// clang-format off
EM_JS(void, blastline_video_close, (int key), {
    const entry = Module.blastlineVideos.get(key);
    if (!entry) return;
    clearInterval(entry.watch);
    entry.video.pause();
    entry.video.removeAttribute("src");
    entry.video.load();
    URL.revokeObjectURL(entry.url);
    Module.blastlineVideos.delete(key);
});
// clang-format on

// clang-format off
EM_JS(void, blastline_video_volume, (int key, float volume), {
    const entry = Module.blastlineVideos.get(key);
    if (entry) entry.video.volume = Math.min(Math.max(volume, 0), 1);
});
// clang-format on

// Keeps the element playing at `time` and reports into `state`: width, height (0 until known),
// duration (0 unknown), the time of the picture shown, ended (1/0), the video's own width and
// height, and writes its error text (or
// nothing) into `error` (256 bytes).
// clang-format off
EM_JS(void, blastline_video_follow, (int key, double time, double* state, char* error), {
    const entry = Module.blastlineVideos.get(key);
    const video = entry.video;
    entry.asked = performance.now();
    stringToUTF8(entry.error, error, 256);
    if (entry.error) return;
    const ready = video.readyState >= 2;
    if (ready && !video.ended) {
        const duration = isFinite(video.duration) ? video.duration : 0;
        const target = video.loop && duration > 0 ? time % duration : time;
        if (Math.abs(video.currentTime - target) > 0.5 && (!duration || target < duration))
            video.currentTime = target;
    }
    if (video.paused && !video.ended && !entry.starting) {
        // Sound is only allowed once the player has touched the page: until then, muted.
        entry.starting = true;
        // A start cut short by a pause (AbortError) is tried again at the next frame.
        const failed = (e) => {
            if (e.name != "AbortError") entry.error = "the browser does not play it (" + e.message + ")";
        };
        video.play()
            .catch((e) => {
                if (e.name != "NotAllowedError") throw e;
                video.muted = true;
                return video.play();
            })
            .catch(failed)
            .finally(() => { entry.starting = false; });
    }
    let width = video.videoWidth, height = video.videoHeight;
    const scale = Math.min(1, entry.maxSide / Math.max(width, height, 1));
    HEAPF64[(state >> 3) + 0] = Math.max(1, Math.round(width * scale)) * (width > 0);
    HEAPF64[(state >> 3) + 1] = Math.max(1, Math.round(height * scale)) * (height > 0);
    HEAPF64[(state >> 3) + 2] = isFinite(video.duration) ? video.duration : 0;
    HEAPF64[(state >> 3) + 3] = ready ? video.currentTime : -1;
    HEAPF64[(state >> 3) + 4] = video.ended ? 1 : 0;
    HEAPF64[(state >> 3) + 5] = width;
    HEAPF64[(state >> 3) + 6] = height;
});
// clang-format on

// Draws the element's current picture at width × height into `rgba`.
// clang-format off
EM_JS(void, blastline_video_copy, (int key, uint8_t* rgba, int width, int height), {
    const entry = Module.blastlineVideos.get(key);
    if (!entry.canvas || entry.canvas.width != width || entry.canvas.height != height) {
        entry.canvas = new OffscreenCanvas(width, height);
        entry.context = entry.canvas.getContext("2d", {willReadFrequently : true});
    }
    entry.context.drawImage(entry.video, 0, 0, width, height);
    HEAPU8.set(entry.context.getImageData(0, 0, width, height).data, rgba);
});
// clang-format on

class BrowserVideoDecoder final : public VideoDecoder {
  public:
    BrowserVideoDecoder(int element, const VideoDecoderOptions& options)
        : element_(element), options_(options) {}
    ~BrowserVideoDecoder() override { blastline_video_close(element_); }

    bool presentFrameAt(double time, Image& out) override;
    // The element plays its own sound.
    size_t readAudio(uint8_t*, size_t) override { return 0; }
    bool finished() const override { return reachedEnd_ || !error_.empty(); }
    // The browser decodes ahead by itself; nothing here can wait for it.
    bool decodedThrough(double) const override { return true; }
    double endTime() const override { return reachedEnd_ ? lastFrameTime_ : -1.0; }
    std::string error() const override { return error_; }
    void setVolume(float volume) override { blastline_video_volume(element_, volume); }

  private:
    int element_;  // key of the element in Module.blastlineVideos
    VideoDecoderOptions options_;
    double shownTime_ = -1.0;
    bool reachedEnd_ = false;
    double lastFrameTime_ = -1.0;
    std::string error_;
};

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::filesystem::path& file,
                                                 const VideoDecoderOptions& options,
                                                 std::string& error) {
    const std::string where = file.string() + ": ";
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(file, ec)) {
        error = where + "cannot open the video: no such file";
        return nullptr;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        error = where + "not a readable video: the file is empty";
        return nullptr;
    }
    return std::make_unique<BrowserVideoDecoder>(
        blastline_video_open(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()),
                             options.loop ? 1 : 0, options.maxFrameSide),
        options);
}

bool BrowserVideoDecoder::presentFrameAt(double time, Image& out) {
    double state[7] = {};
    char error[256] = {};
    blastline_video_follow(element_, time, state, error);
    if (error[0]) {
        error_ = error;
        return false;
    }
    // The element has decoded the picture already; a size past the limit stops playback as
    // the desktop decoder would refuse it.
    if (state[5] * state[6] > double(options_.maxPixels)) {
        error_ = fmt::format("frames of {}×{} are more than the {} pixels allowed", int(state[5]),
                             int(state[6]), options_.maxPixels);
        return false;
    }
    width_ = int(state[0]);
    height_ = int(state[1]);
    duration_ = state[2];
    const double shown = state[3];
    reachedEnd_ = state[4] != 0.0 && !options_.loop;
    if (reachedEnd_) lastFrameTime_ = duration_;
    if (width_ <= 0 || height_ <= 0 || shown < 0.0 || shown == shownTime_) return false;
    shownTime_ = shown;
    out.width = width_;
    out.height = height_;
    out.rgba.resize(size_t(width_) * size_t(height_) * 4);
    blastline_video_copy(element_, out.rgba.data(), width_, height_);
    ++out.version;
    return true;
}

}  // namespace engine
