#pragma once

#include "engine/audio/audio.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct Image;

struct VideoDecoderOptions {
    // Frames larger than this (either side) are scaled down, keeping their shape.
    int maxFrameSide = 1280;
    // A video whose frames have more pixels (width × height) is refused before any frame is
    // decoded, and so is a frame that grows past it later: a small file can declare frames of
    // gigabytes. Default: one 4K frame.
    int64_t maxPixels = 3840 * 2160;
    // Decoded frames kept ready ahead of the clock; the decoding thread waits when full.
    int queuedFrames = 6;
    // Convert and keep the sound for this device; none: the sound is not decoded.
    bool decodeAudio = false;
    PcmFormat audioFormat;
    bool loop = false;
};

// Decodes a video file (anything FFmpeg's demuxers and decoders read: MP4/H.264, WebM/VP8/VP9,
// ...) on its own thread, so a frame loop only ever copies a finished picture. (In the browser
// a <video> element decodes and plays the sound instead; see media/web/video_decoder.cpp.) Frames
// come out as RGBA8 with their presentation time in seconds from the start (continuing across
// loops); sound comes out as PCM in the requested format. The thread stops and is joined on
// destruction.
class VideoDecoder {
  public:
    // Null with `error` naming the file and the reason when the file is missing, not a video,
    // has no video stream a decoder here can read, or its frames are above the pixel limit.
    static std::unique_ptr<VideoDecoder> open(const std::filesystem::path& file,
                                              const VideoDecoderOptions& options,
                                              std::string& error);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int width() const { return width_; }           // of the frames handed out
    int height() const { return height_; }         //
    double duration() const { return duration_; }  // seconds of one pass; 0 when unknown
    bool hasAudio() const { return hasAudio_; }

    // Moves the latest decoded frame due at `time` (seconds) into `out` (resized to width() ×
    // height(), version bumped) and drops older ones. False when no new frame is due.
    bool presentFrameAt(double time, Image& out);
    // Copies up to `bytes` of decoded sound into `out`; returns how many bytes were copied.
    // Safe to call from the audio device's thread.
    size_t readAudio(uint8_t* out, size_t bytes);
    // True once the file has been read to its end (never while looping) and every frame due has
    // been handed out.
    bool finished() const;
    // True once every frame due by `time` has been decoded (a later one is decoded, the file has
    // ended, or the queue is full until frames are taken): a clock that waits for this before
    // moving on to `time` drops no frame.
    bool decodedThrough(double time) const;
    // Time of the last frame of the file once the end was reached, else -1.
    double endTime() const;
    // Set when decoding failed part way; the decoder then counts as finished.
    std::string error() const;
    // Volume (0..1) of sound the decoder plays itself: the browser's video element does, the
    // desktop decoder hands its sound to readAudio() and the mixer's stream, and ignores this.
    void setVolume(float volume);

  private:
    struct Frame {
        double time;
        std::vector<uint8_t> rgba;
    };
    struct Codec;

    VideoDecoder() = default;
    void run();
    bool decodeAll();

    std::unique_ptr<Codec> codec_;
    VideoDecoderOptions options_;
    int width_ = 0;
    int height_ = 0;
    double duration_ = 0.0;
    bool hasAudio_ = false;

    mutable std::mutex mutex_;
    std::condition_variable spaceFreed_;
    std::deque<Frame> frames_;
    std::vector<std::vector<uint8_t>> spareBuffers_;
    std::deque<uint8_t> audio_;
    size_t maxAudioBytes_ = 0;
    bool reachedEnd_ = false;
    double lastFrameTime_ = -1.0;
    bool stopping_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace engine
