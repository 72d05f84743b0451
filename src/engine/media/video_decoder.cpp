/*
 * Decodes a video file with FFmpeg on a background thread and hands finished RGBA pictures and PCM
 * sound to the caller. open() sets up the streams, decoders, converters and buffers and starts the
 * thread last, so that setup needs no lock. The thread reads packets, decodes them and fills
 * frames_ and audio_, which presentFrameAt() and readAudio() empty. A full picture queue makes the
 * thread wait for presentFrameAt(), while sound above its limit loses its oldest part. One mutex
 * guards the queues and flags; the destructor raises stopping_, wakes the thread and joins it
 * before the FFmpeg state is freed.
 */
#include "engine/media/video_decoder.h"

#include "engine/image/image.h"

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

namespace {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Keeps the picture's shape while fitting its larger side into `maxSide`; even sizes suit
// every scaler path.
void fitFrame(int sourceWidth, int sourceHeight, int maxSide, int& width, int& height) {
    // The scale never exceeds 1, so small videos are not enlarged. With maxSide 1280, 1920×1080
    // becomes 1280×720, while 640×361 keeps its scale and only loses a row to become 640×360.
    const double scale =
        std::min(1.0, double(maxSide) / double(std::max(sourceWidth, sourceHeight)));
    // Clearing the lowest bit rounds down to an even number, and the floor of 2 keeps a very thin
    // picture from vanishing: 4000×3 at maxSide 1280 gives a height of 1, then 0, then 2.
    width = std::max(2, int(std::lround(sourceWidth * scale)) & ~1);
    height = std::max(2, int(std::lround(sourceHeight * scale)) & ~1);
}

// Owns the FFmpeg objects of one open file. open() fills it step by step, and after that only the
// decoding thread works with it. A null `audio` means sound packets are skipped.
struct Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    // Shared by both decoders: each decoded picture or block of sound is consumed and unreferenced
    // before the next one is received.
    AVFrame* frame = nullptr;
    // The scaler's output, padded as its vector code wants (it may write past a tight row).
    uint8_t* scaled[4] = {};
    int scaledStride[4] = {};
    double loopOffset = 0.0;  // seconds added to the times of the current pass
    double passEnd = 0.0;     // latest frame end seen in the current pass

    // The FFmpeg free calls accept null, so an open() that failed half way is cleaned up here too.
    // Freeing scaled[0] releases the whole picture, as av_image_alloc makes a single allocation.
    ~Codec() {
        av_freep(&scaled[0]);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        sws_freeContext(scaler);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }

    // Returns an opened decoder that the caller owns, or null with `error` set.
    static AVCodecContext* openDecoder(AVStream* stream, int64_t maxPixels, std::string& error) {
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(decoder);
        int result = avcodec_parameters_to_context(context, stream->codecpar);
        if (result >= 0) {
            // Thread count and pixel limit have to be set before avcodec_open2, which configures
            // the decoder from them.
            context->thread_count = 2;
            // The decoder refuses to allocate a larger frame (also one that grows mid-stream).
            context->max_pixels = maxPixels;
            result = avcodec_open2(context, decoder, nullptr);
        }
        if (result < 0) {
            error = std::string(decoder->name) + " does not open: " + ffmpegError(result);
            // Also sets `context` to null, which is what the return below then hands back.
            avcodec_free_context(&context);
        }
        return context;
    }
};

// FFmpeg decoding on a thread of its own into a bounded queue of frames (and of sound).
class FfmpegVideoDecoder final : public VideoDecoder {
  public:
    static std::unique_ptr<VideoDecoder> open(const std::filesystem::path& file,
                                              const VideoDecoderOptions& options,
                                              std::string& error);
    ~FfmpegVideoDecoder() override;

    bool presentFrameAt(double time, Image& out) override;
    size_t readAudio(uint8_t* out, size_t bytes) override;
    bool finished() const override;
    bool decodedThrough(double time) const override;
    double endTime() const override;
    std::string error() const override;
    void setVolume(float) override {}

  private:
    // One picture ready to show: `time` already includes the loop offset, and `rgba` holds width_
    // × height_ × 4 bytes without row padding.
    struct Frame {
        double time;
        std::vector<uint8_t> rgba;
    };

    FfmpegVideoDecoder() = default;
    void run();
    bool decodeAll();

    // Belongs to the decoding thread once that runs; the destructor joins the thread before this
    // member is destroyed.
    std::unique_ptr<Codec> codec_;
    VideoDecoderOptions options_;

    // Guards the queues, the spare buffers, reachedEnd_, lastFrameTime_, stopping_ and error_. The
    // options, the picture size and maxAudioBytes_ are fixed before the thread starts and are read
    // without it.
    mutable std::mutex mutex_;
    std::condition_variable spaceFreed_;
    std::deque<Frame> frames_;
    // Pixel buffers of pictures already shown or skipped, reused so that steady playback need not
    // allocate one per frame.
    std::vector<std::vector<uint8_t>> spareBuffers_;
    std::deque<uint8_t> audio_;
    size_t maxAudioBytes_ = 0;
    bool reachedEnd_ = false;
    double lastFrameTime_ = -1.0;
    bool stopping_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::filesystem::path& file,
                                                 const VideoDecoderOptions& options,
                                                 std::string& error) {
    return FfmpegVideoDecoder::open(file, options, error);
}

std::unique_ptr<VideoDecoder> FfmpegVideoDecoder::open(const std::filesystem::path& file,
                                                       const VideoDecoderOptions& options,
                                                       std::string& error) {
    std::unique_ptr<FfmpegVideoDecoder> decoder(new FfmpegVideoDecoder());
    decoder->options_ = options;
    decoder->codec_ = std::make_unique<Codec>();
    Codec& c = *decoder->codec_;
    const std::string where = file.string() + ": ";
    // Failures come back as our own errors; FFmpeg's console chatter would only repeat them.
    av_log_set_level(AV_LOG_QUIET);

    int result = avformat_open_input(&c.format, file.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = where + "cannot open the video: " + ffmpegError(result);
        return nullptr;
    }
    // Finding the streams' parameters decodes their first frames: those decoders get the
    // pixel limit too.
    std::vector<AVDictionary*> probeOptions(c.format->nb_streams, nullptr);
    // avformat_find_stream_info takes one dictionary per stream, indexed like the streams.
    for (AVDictionary*& streamOptions : probeOptions)
        av_dict_set_int(&streamOptions, "max_pixels", options.maxPixels, 0);
    result = avformat_find_stream_info(c.format, probeOptions.data());
    // The call leaves dictionaries behind that we own, so they are freed before the result is
    // checked, on failure as well.
    for (AVDictionary*& streamOptions : probeOptions)
        av_dict_free(&streamOptions);
    if (result < 0) {
        error = where + "not a readable video: " + ffmpegError(result);
        return nullptr;
    }
    c.videoStream = av_find_best_stream(c.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (c.videoStream < 0) {
        error = where + "has no video stream";
        return nullptr;
    }
    const AVCodecParameters* picture = c.format->streams[c.videoStream]->codecpar;
    // Widening to 64 bits first keeps the product from overflowing int. At the default limit of
    // 8294400, a 4096×2160 video (8847360 pixels) is refused.
    if (int64_t(picture->width) * picture->height > options.maxPixels) {
        error = where + fmt::format("the video's frames are {}×{}, above the limit of {} pixels",
                                    picture->width, picture->height, options.maxPixels);
        return nullptr;
    }
    std::string reason;
    c.video = Codec::openDecoder(c.format->streams[c.videoStream], options.maxPixels, reason);
    if (!c.video) {
        error = where + reason;
        return nullptr;
    }
    if (c.video->width <= 0 || c.video->height <= 0) {
        error = where + "the video stream has no picture size";
        return nullptr;
    }
    fitFrame(c.video->width, c.video->height, options.maxFrameSide, decoder->width_,
             decoder->height_);

    if (options.decodeAudio) {
        c.audioStream =
            av_find_best_stream(c.format, AVMEDIA_TYPE_AUDIO, -1, c.videoStream, nullptr, 0);
        // A sound track that does not decode leaves a silent video rather than none.
        if (c.audioStream >= 0)
            c.audio =
                Codec::openDecoder(c.format->streams[c.audioStream], options.maxPixels, reason);
        if (c.audio) {
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, options.audioFormat.channels);
            const AVSampleFormat outFormat =
                options.audioFormat.floatSamples ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
            // The output formats are interleaved, so one buffer carries all channels at the
            // device's rate.
            if (swr_alloc_set_opts2(&c.resampler, &outLayout, outFormat,
                                    options.audioFormat.sampleRate, &c.audio->ch_layout,
                                    c.audio->sample_fmt, c.audio->sample_rate, 0, nullptr) >= 0 &&
                swr_init(c.resampler) >= 0) {
                decoder->hasAudio_ = true;
                // Two seconds of sound may wait for the device before the oldest is dropped.
                decoder->maxAudioBytes_ = size_t(options.audioFormat.sampleRate) *
                                          options.audioFormat.bytesPerFrame() * 2;
            } else {
                // Dropping both the resampler and the decoder makes decodeAll() treat the file as
                // one without sound.
                swr_free(&c.resampler);
                avcodec_free_context(&c.audio);
            }
        }
    }

    if (c.format->duration > 0) decoder->duration_ = double(c.format->duration) / AV_TIME_BASE;
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    // The extra 64 pixels and 2 rows are the padding. For a width of 1280 a row takes (1280 + 64)
    // × 4 = 5376 bytes, of which 5120 are picture.
    if (av_image_alloc(c.scaled, c.scaledStride, decoder->width_ + 64, decoder->height_ + 2,
                       AV_PIX_FMT_RGBA, 64) < 0) {
        error = where + "no memory for the picture";
        return nullptr;
    }
    // Comes last because run() uses everything set up above. The raw pointer stays valid since the
    // destructor joins the thread.
    decoder->thread_ = std::thread([raw = decoder.get()] { raw->run(); });
    return decoder;
}

FfmpegVideoDecoder::~FfmpegVideoDecoder() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the thread cannot check the flag, miss the change and then
        // sleep through the notification.
        stopping_ = true;
    }
    spaceFreed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FfmpegVideoDecoder::run() {
    const bool clean = decodeAll();
    std::lock_guard lock(mutex_);
    if (!clean && error_.empty() && !stopping_) error_ = "decoding stopped";
    // Set after a failure too, so that finished() and decodedThrough() do not leave a caller
    // waiting for frames that will not come.
    reachedEnd_ = true;
}

// Returns false when decoding failed (error_ set) or was stopped.
bool FfmpegVideoDecoder::decodeAll() {
    Codec& c = *codec_;
    AVStream* videoStream = c.format->streams[c.videoStream];
    const double videoBase = av_q2d(videoStream->time_base);
    // Without a known average frame rate, 30 frames per second is assumed.
    const double frameLength =
        videoStream->avg_frame_rate.num > 0 ? 1.0 / av_q2d(videoStream->avg_frame_rate) : 1.0 / 30;

    // Takes the mutex itself, so it must not be called with the lock held. It returns false so
    // callers can pass the result straight on.
    auto fail = [&](const std::string& what, int code) {
        std::lock_guard lock(mutex_);
        error_ = what + ": " + ffmpegError(code);
        return false;
    };

    // Converts and queues one decoded picture; waits while the queue is full.
    auto queuePicture = [&]() -> bool {
        AVFrame* f = c.frame;
        const int64_t pts =
            f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        // Stream ticks become seconds: 180000 ticks of 1/90000 s are 2.0, or 12.0 when earlier
        // passes took 10 seconds. A picture without a timestamp follows directly on the latest
        // frame end.
        const double time = c.loopOffset + (pts != AV_NOPTS_VALUE ? pts * videoBase : c.passEnd);
        // passEnd counts from the start of the pass, so the offset is taken out again: a picture
        // at 2.0 in a 25 fps video ends at 2.04.
        c.passEnd = std::max(c.passEnd, time - c.loopOffset + frameLength);
        // Reuses the scaler while its parameters stay the same and replaces it when the stream
        // changes size or pixel format. The output size stays fixed.
        c.scaler =
            sws_getCachedContext(c.scaler, f->width, f->height, AVPixelFormat(f->format), width_,
                                 height_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!c.scaler) return fail("no picture conversion", AVERROR(EINVAL));
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock,
                         [&] { return stopping_ || int(frames_.size()) < options_.queuedFrames; });
        if (stopping_) return false;
        std::vector<uint8_t> rgba;
        if (!spareBuffers_.empty()) {
            rgba = std::move(spareBuffers_.back());
            spareBuffers_.pop_back();
        }
        // Scaling runs unlocked so that callers are not held up. Only this thread adds frames, so
        // the free place found above is still there when the picture is pushed.
        lock.unlock();
        rgba.resize(size_t(width_) * height_ * 4);
        sws_scale(c.scaler, f->data, f->linesize, 0, f->height, c.scaled, c.scaledStride);
        const size_t row = size_t(width_) * 4;
        // Copies row by row, because the scaler's stride includes padding that the queued picture
        // must not have.
        for (int y = 0; y < height_; ++y)
            std::memcpy(rgba.data() + row * size_t(y),
                        c.scaled[0] + size_t(c.scaledStride[0]) * size_t(y), row);
        lock.lock();
        frames_.push_back({time, std::move(rgba)});
        lastFrameTime_ = std::max(lastFrameTime_, time);
        return true;
    };

    auto queueSound = [&]() -> bool {
        AVFrame* f = c.frame;
        // An upper bound that includes samples the resampler holds back; the buffer is cut to the
        // converted count afterwards.
        const int outSamples = swr_get_out_samples(c.resampler, f->nb_samples);
        if (outSamples <= 0) return true;
        std::vector<uint8_t> pcm(size_t(outSamples) * options_.audioFormat.bytesPerFrame());
        uint8_t* out[1] = {pcm.data()};
        const int converted =
            swr_convert(c.resampler, out, outSamples, const_cast<const uint8_t**>(f->extended_data),
                        f->nb_samples);
        if (converted < 0) return fail("sound conversion", converted);
        pcm.resize(size_t(converted) * options_.audioFormat.bytesPerFrame());
        std::lock_guard lock(mutex_);
        audio_.insert(audio_.end(), pcm.begin(), pcm.end());
        if (audio_.size() > maxAudioBytes_) {
            // Nobody drains the sound fast enough (no device, paused): drop the oldest so memory
            // stays bounded and the picture never waits for it.
            size_t excess = audio_.size() - maxAudioBytes_;
            // Rounded down to whole sample frames, so that the channels do not swap places: with 8
            // bytes per frame, an excess of 20 drops 16.
            excess -= excess % size_t(options_.audioFormat.bytesPerFrame());
            audio_.erase(audio_.begin(), audio_.begin() + std::ptrdiff_t(excess));
        }
        return true;
    };

    // Sends `packet` (null: drain) to `context` and handles every frame that comes out.
    auto decode = [&](AVCodecContext* context, AVPacket* packet, bool isVideo) -> bool {
        int result = avcodec_send_packet(context, packet);
        if (result < 0 && result != AVERROR_EOF) {
            // A damaged packet costs a frame, not the video.
            if (result == AVERROR_INVALIDDATA) return true;
            return fail("decoding", result);
        }
        // One packet may yield no frame or several. Receiving until EAGAIN also leaves the decoder
        // ready to accept the next packet.
        while (true) {
            result = avcodec_receive_frame(context, c.frame);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return fail("decoding", result);
            const bool ok = isVideo ? queuePicture() : queueSound();
            av_frame_unref(c.frame);
            if (!ok) return false;
        }
    };

    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
        }
        const int result = av_read_frame(c.format, c.packet);
        if (result == AVERROR_EOF || result == AVERROR(EIO)) {
            // Decoders hold frames back for reordering, so draining brings out the last pictures
            // and sound of the pass.
            if (!decode(c.video, nullptr, true)) return false;
            if (c.audio && !decode(c.audio, nullptr, false)) return false;
            if (!options_.loop) return true;
            // Next pass: rewind and carry on the clock from where this pass ended.
            const int seek = av_seek_frame(c.format, c.videoStream, 0, AVSEEK_FLAG_BACKWARD);
            if (seek < 0) return fail("rewinding", seek);
            // A drained decoder takes no more packets until it is flushed.
            avcodec_flush_buffers(c.video);
            if (c.audio) avcodec_flush_buffers(c.audio);
            // A pass without any picture still advances the offset by one frame length, so the
            // clock keeps moving forward.
            c.loopOffset += std::max(c.passEnd, frameLength);
            c.passEnd = 0.0;
            continue;
        }
        if (result < 0) return fail("reading", result);
        bool ok = true;
        // Packets of other streams, such as subtitles or a second sound track, are dropped.
        if (c.packet->stream_index == c.videoStream)
            ok = decode(c.video, c.packet, true);
        else if (c.audio && c.packet->stream_index == c.audioStream)
            ok = decode(c.audio, c.packet, false);
        av_packet_unref(c.packet);
        if (!ok) return false;
    }
}

bool FfmpegVideoDecoder::presentFrameAt(double time, Image& out) {
    std::unique_lock lock(mutex_);
    if (frames_.empty() || frames_.front().time > time) return false;
    Frame chosen = std::move(frames_.front());
    frames_.pop_front();
    // Skips to the newest picture due. At time 0.10 with pictures at 0.00, 0.04, 0.08 and 0.12
    // queued, 0.08 is shown, the first two give their buffers back and 0.12 stays.
    while (!frames_.empty() && frames_.front().time <= time) {
        spareBuffers_.push_back(std::move(chosen.rgba));
        chosen = std::move(frames_.front());
        frames_.pop_front();
    }
    lock.unlock();
    spaceFreed_.notify_all();
    out.width = width_;
    out.height = height_;
    // Swapping avoids a pixel copy and leaves the caller's former buffer in `chosen`. It is kept
    // as a spare if its size fits; the empty one of a first call is let go.
    std::swap(out.rgba, chosen.rgba);
    ++out.version;
    lock.lock();
    if (chosen.rgba.size() == out.rgba.size()) spareBuffers_.push_back(std::move(chosen.rgba));
    return true;
}

size_t FfmpegVideoDecoder::readAudio(uint8_t* out, size_t bytes) {
    std::lock_guard lock(mutex_);
    // Takes what is there without waiting, so the count may be less than asked for, or 0.
    const size_t n = std::min(bytes, audio_.size());
    std::copy_n(audio_.begin(), n, out);
    audio_.erase(audio_.begin(), audio_.begin() + std::ptrdiff_t(n));
    return n;
}

bool FfmpegVideoDecoder::finished() const {
    std::lock_guard lock(mutex_);
    return reachedEnd_ && frames_.empty();
}

bool FfmpegVideoDecoder::decodedThrough(double time) const {
    std::lock_guard lock(mutex_);
    // A full queue has to count as ready: the thread sleeps until a frame is taken, so a caller
    // waiting for a later one would wait forever.
    return reachedEnd_ || lastFrameTime_ > time || int(frames_.size()) >= options_.queuedFrames;
}

double FfmpegVideoDecoder::endTime() const {
    std::lock_guard lock(mutex_);
    // The start of the last queued picture, not its end. It stays -1 if the file gave no picture.
    return reachedEnd_ ? lastFrameTime_ : -1.0;
}

std::string FfmpegVideoDecoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace engine
