#pragma once

#include "engine/audio/audio.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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

// Decodes a video file for a player, so a frame loop only ever copies a finished picture. Frames
// come out as RGBA8 with their presentation time in seconds from the start (continuing across
// loops); sound comes out as PCM in the requested format. Each platform has its decoder behind
// open(): on the desktop FFmpeg (MP4/H.264, WebM/VP8/VP9, ...) on a thread of its own, stopped
// and joined on destruction (video_decoder.cpp); in the browser a <video> element, which also
// plays the sound (web/video_decoder.cpp).
class VideoDecoder {
  public:
    // The platform's decoder; null with `error` naming the file and the reason when the file is
    // missing, not a video, has no video stream a decoder here can read, or its frames are above
    // the pixel limit.
    static std::unique_ptr<VideoDecoder> open(const std::filesystem::path& file,
                                              const VideoDecoderOptions& options,
                                              std::string& error);
    virtual ~VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int width() const { return width_; }           // of the frames handed out
    int height() const { return height_; }         //
    double duration() const { return duration_; }  // seconds of one pass; 0 when unknown
    bool hasAudio() const { return hasAudio_; }

    // Moves the latest decoded frame due at `time` (seconds) into `out` (resized to width() ×
    // height(), version bumped) and drops older ones. False when no new frame is due.
    virtual bool presentFrameAt(double time, Image& out) = 0;
    // Copies up to `bytes` of decoded sound into `out`; returns how many bytes were copied.
    // Safe to call from the audio device's thread.
    virtual size_t readAudio(uint8_t* out, size_t bytes) = 0;
    // True once the file has been read to its end (never while looping) and every frame due has
    // been handed out.
    virtual bool finished() const = 0;
    // True once every frame due by `time` has been decoded (a later one is decoded, the file has
    // ended, or the queue is full until frames are taken): a clock that waits for this before
    // moving on to `time` drops no frame.
    virtual bool decodedThrough(double time) const = 0;
    // Time of the last frame of the file once the end was reached, else -1.
    virtual double endTime() const = 0;
    // Set when decoding failed part way; the decoder then counts as finished.
    virtual std::string error() const = 0;
    // Volume (0..1) of sound the decoder plays itself: the browser's video element does, the
    // desktop decoder hands its sound to readAudio() and the mixer's stream, and ignores this.
    virtual void setVolume(float volume) = 0;

  protected:
    VideoDecoder() = default;

    int width_ = 0;
    int height_ = 0;
    double duration_ = 0.0;
    bool hasAudio_ = false;
};

}  // namespace engine
