#pragma once

#include "engine/core/component.h"
#include "engine/image/image.h"
#include "engine/ui/image.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class VideoDecoder;
class AudioStream;

// Plays a video file onto a picture, with its sound through the game's mixer. Decoding runs on
// a thread of its own; each frame only the picture due is copied in, so playback never stalls
// the frame loop. The clock is unscaled time: a video keeps playing while the game is paused.
//
// Designer fields: `source` (a file path or file:// address), `playOnStart`, `loop`, `muted`,
// `volume` and `targetImage`, the UI image whose picture becomes the video (none: read
// texture()). Copies share no playback.
class VideoPlayer : public Component {
    ENGINE_COMPONENT(VideoPlayer)
  public:
    enum class State { Idle, Playing, Paused, Finished, Failed };

    std::string source;
    bool playOnStart = false;
    bool loop = false;
    bool muted = false;
    float volume = 1.0f;  // 0..1
    Ref<UiImage> targetImage;

    VideoPlayer();
    VideoPlayer(const VideoPlayer& other);
    ~VideoPlayer() override;

    // Opens `file` (replacing what played before) ready to play from its start; false with
    // `error` naming the file and the reason, and the state Failed.
    bool open(const std::filesystem::path& file, std::string& error);
    // Opens `source` if nothing is open yet, then plays (or resumes).
    void play();
    void pause();
    // Ends playback and lets the file go.
    void stop();
    void setMuted(bool mute);

    State state() const { return state_; }
    bool isPlaying() const { return state_ == State::Playing; }
    // Seconds played so far.
    double time() const { return clock_; }
    // Seconds of one pass of the open file; 0 when unknown or nothing is open.
    double duration() const;
    // The picture frames land in (empty until the first frame).
    const std::shared_ptr<Image>& texture() const { return texture_; }
    // Why the state is Failed.
    const std::string& error() const { return error_; }
    // True when the picture due `seconds` of playback from now has been decoded (or nothing is
    // open): a frame loop that waits for this before each step shows every frame.
    bool frameReadyAfter(double seconds) const;
    // Frames copied into the texture since the file was opened.
    uint64_t framesShown() const { return framesShown_; }

    void onStart() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    void fail(std::string error);
    void applyVolume();

    std::unique_ptr<VideoDecoder> decoder_;
    std::unique_ptr<AudioStream> sound_;
    std::shared_ptr<Image> texture_ = std::make_shared<Image>();
    State state_ = State::Idle;
    double clock_ = 0.0;
    uint64_t framesShown_ = 0;
    std::string error_;
};

// The file path a video source names: "file://" addresses lose their scheme (and %-escapes),
// anything else is taken as a path.
std::filesystem::path videoSourcePath(const std::string& source);

}  // namespace engine
