/*
 * Plays a video by advancing a clock and asking a VideoDecoder for the picture due. open() creates
 * the decoder, a paused sound stream that reads from it and a fresh texture; play() and pause()
 * switch the state and the sound. update() moves the clock only while Playing, takes the due
 * picture, then checks for errors and the end. The sound stream holds a plain pointer to the
 * decoder, so it has to be destroyed before the decoder wherever playback ends.
 */
#include "engine/media/video_player.h"

#include "engine/audio/audio.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/media/video_decoder.h"

#include <algorithm>

namespace engine {

ENGINE_REGISTER_COMPONENT(VideoPlayer) {
    type.field("source", &VideoPlayer::source)
        .field("playOnStart", &VideoPlayer::playOnStart)
        .field("loop", &VideoPlayer::loop)
        .field("muted", &VideoPlayer::muted)
        .field("volume", &VideoPlayer::volume)
        .field("targetImage", &VideoPlayer::targetImage);
}

namespace {

// Returns -1 for a character that is no hex digit, which lets the caller keep a stray % as it is.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::filesystem::path videoSourcePath(const std::string& source) {
    constexpr std::string_view scheme = "file://";
    if (source.compare(0, scheme.size(), scheme) != 0) return source;
    std::string path;
    for (size_t i = scheme.size(); i < source.size(); ++i) {
        // Both digits must exist and be valid: "a%20b" becomes "a b" (2 × 16 + 0 = 32, a space),
        // while "50%" and "%zz" pass unchanged.
        if (source[i] == '%' && i + 2 < source.size() && hexValue(source[i + 1]) >= 0 &&
            hexValue(source[i + 2]) >= 0) {
            path += char(hexValue(source[i + 1]) * 16 + hexValue(source[i + 2]));
            i += 2;
        } else {
            path += source[i];
        }
    }
    return path;
}

// Designer fields only: a copy starts idle with a picture of its own.
VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Component(other),
      source(other.source),
      playOnStart(other.playOnStart),
      loop(other.loop),
      muted(other.muted),
      volume(other.volume),
      targetImage(other.targetImage) {}

VideoPlayer::VideoPlayer() = default;
// Defined here because the header only forward-declares the types its unique_ptrs hold. Members
// are destroyed in reverse order, so sound_ goes before decoder_.
VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::open(const std::filesystem::path& file, std::string& error) {
    stop();
    VideoDecoderOptions options;
    options.loop = loop;
    AudioSystem* audio = engine().system<AudioSystem>();
    // Without an audio system or a device format, the sound is not decoded at all.
    options.decodeAudio = audio && audio->deviceFormat(options.audioFormat);
    decoder_ = VideoDecoder::open(file, options, error);
    if (!decoder_) {
        fail(error);
        return false;
    }
    if (decoder_->hasAudio()) {
        VideoDecoder* decoder = decoder_.get();
        // No null check is needed: a decoder reports sound only if decodeAudio was set, which took
        // an audio system.
        sound_ = audio->openStream(
            [decoder](uint8_t* out, size_t bytes) { return decoder->readAudio(out, bytes); });
        if (sound_) sound_->pause();
    }
    applyVolume();
    // A new image for each opening, so whoever still holds the previous one keeps its last
    // picture.
    texture_ = std::make_shared<Image>();
    if (UiImage* image = targetImage.get()) image->picture = texture_;
    clock_ = 0.0;
    framesShown_ = 0;
    error_.clear();
    state_ = State::Paused;
    return true;
}

void VideoPlayer::play() {
    if (state_ == State::Playing) return;
    // Idle, Failed and Finished have no decoder and start `source` from the beginning; Paused
    // still has one and simply resumes.
    if (!decoder_ || state_ == State::Finished) {
        std::string error;
        if (source.empty()) {
            fail("no video source set");
            return;
        }
        if (!open(videoSourcePath(source), error)) return;
    }
    state_ = State::Playing;
    if (sound_) sound_->resume();
}

void VideoPlayer::pause() {
    if (state_ != State::Playing) return;
    state_ = State::Paused;
    if (sound_) sound_->pause();
}

void VideoPlayer::stop() {
    // The sound reads from the decoder on the audio thread: it goes first.
    sound_.reset();
    decoder_.reset();
    // Failed is kept, so that the reason in error() still matches the state until the next
    // successful open().
    if (state_ != State::Failed) state_ = State::Idle;
}

void VideoPlayer::setMuted(bool mute) {
    muted = mute;
    applyVolume();
}

void VideoPlayer::applyVolume() {
    if (sound_) sound_->setVolume(muted ? 0.0f : volume);
    if (decoder_) decoder_->setVolume(muted ? 0.0f : volume);
}

bool VideoPlayer::frameReadyAfter(double seconds) const {
    // With no decoder the answer is true, or a waiting frame loop would never go on.
    return !decoder_ || decoder_->decodedThrough(clock_ + seconds);
}

double VideoPlayer::duration() const {
    return decoder_ ? decoder_->duration() : 0.0;
}

void VideoPlayer::fail(std::string error) {
    // Comes before the state is set, as stop() would turn it into Idle.
    stop();
    error_ = std::move(error);
    state_ = State::Failed;
    logErrorf("video: {}", error_);
}

void VideoPlayer::onStart() {
    if (playOnStart) play();
}

void VideoPlayer::update() {
    if (state_ != State::Playing || !decoder_) return;
    clock_ += world().time().unscaledDeltaTime;
    if (decoder_->presentFrameAt(clock_, *texture_)) {
        ++framesShown_;
        // Attaches the texture again if targetImage was changed, or its picture replaced, after
        // opening.
        if (UiImage* image = targetImage.get(); image && image->picture != texture_)
            image->picture = texture_;
    }
    if (std::string error = decoder_->error(); !error.empty()) {
        fail(source + ": " + error);
        return;
    }
    const double end = decoder_->endTime();
    // For a video ending with a picture at 2.0, the update whose clock reaches 2.0 shows that
    // picture and then finishes here.
    if (decoder_->finished() && clock_ >= end) {
        // The last picture stays on screen; the decoder and its thread go.
        sound_.reset();
        decoder_.reset();
        state_ = State::Finished;
    }
}

void VideoPlayer::onDisable() {
    // The decoder and the clock are kept, so play() carries on from the same place.
    pause();
}

void VideoPlayer::onDestroy() {
    stop();
}

}  // namespace engine
