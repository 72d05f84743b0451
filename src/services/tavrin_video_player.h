#pragma once

#include "engine/core/component.h"
#include "engine/media/video_player.h"
#include "engine/ui/image.h"

// Prepares the video of its player and, once its first picture is ready, shows it on the image
// and keeps it playing. Until then the image keeps what it showed (the banner's preview).
class TavrinVideoPlayer : public engine::Component {
    ENGINE_COMPONENT(TavrinVideoPlayer)
  public:
    engine::Ref<engine::UiImage> rawImage;  // the banner's surface
    engine::Ref<engine::VideoPlayer> vp;    // plays the file its source names

    // Opens the player's source and starts decoding; false when there is no player or the file
    // cannot be played (the player's error says why).
    bool StartPlayVideo();
    // The first picture is ready: it goes on the image, and playback goes on.
    void PrepareComplete(engine::VideoPlayer& videoPlayer);

    void update() override;

  private:
    bool preparing_ = false;
};
