/*
 * Starts a video and polls each update until a frame has been shown, then swaps the image from its
 * preview to the player's texture; preparing_ carries that wait from StartPlayVideo to update.
 */
#include "services/tavrin_video_player.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(TavrinVideoPlayer) {
    type.field("rawImage", &TavrinVideoPlayer::rawImage).field("vp", &TavrinVideoPlayer::vp);
}

bool TavrinVideoPlayer::StartPlayVideo() {
    engine::VideoPlayer* player = vp.get();
    if (!player) {
        engine::Log::error("TavrinVideoPlayer.vp is not set");
        return false;
    }
    std::string error;
    if (!player->open(engine::videoSourcePath(player->source), error)) return false;
    // Frames are decoded while the player plays; the first one counts as prepared.
    player->play();
    // Set only after a successful open, so a failed start leaves update with nothing new to wait
    // for.
    preparing_ = true;
    return true;
}

void TavrinVideoPlayer::PrepareComplete(engine::VideoPlayer& videoPlayer) {
    if (engine::UiImage* image = rawImage.get()) image->picture = videoPlayer.texture();
    videoPlayer.play();
}

void TavrinVideoPlayer::update() {
    engine::VideoPlayer* player = vp.get();
    if (!preparing_ || !player || player->framesShown() == 0) return;
    // Cleared first, so the swap happens once per start.
    preparing_ = false;
    PrepareComplete(*player);
}
