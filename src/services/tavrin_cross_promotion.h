#pragma once

#include "engine/core/component.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/image/image.h"
#include "services/tavrin_video_player.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// A banner that plays a short video of another game of the publisher and opens that game's
// store page when tapped. The list comes from remote configuration; one entry is picked by
// weight, leaving the app itself out; its video is downloaded once into the data directory and
// played from there on later runs. With nothing to promote, or no video to be had, the banner
// hides.
class TavrinCrossPromotion : public engine::Component {
    ENGINE_COMPONENT(TavrinCrossPromotion)
  public:
    // One entry of the list, read by member name; a member the text lacks stays absent.
    struct TavrinCrossPromotionItem {
        std::optional<std::string> gameName;
        std::optional<std::string> videoUrl;
        std::optional<std::string> clickUrl;
        std::optional<std::string> identifier;
        std::optional<std::string> weight;  // a decimal integer: the relative chance

        // An entry chosen at random by weight among those whose weight is a non-negative 32-bit
        // integer and whose identifier is not the running app's; none when nothing takes part
        // or the weights sum to 0. Each entry's chance is its weight over the total, drawn from
        // `random`.
        static std::optional<TavrinCrossPromotionItem> CreateFromJSON(
            const std::string& jsonArrayString, engine::Random& random);
    };

    std::shared_ptr<engine::Image> preview_image;  // shown while the video is being prepared
    engine::Ref<TavrinVideoPlayer> tavrinVideoPlayer;

    // Largest video accepted; a larger reply is refused and nothing is cached.
    static constexpr std::size_t kMaxVideoBytes = 32u << 20;

    void onStart() override;  // the start step on the configured list
    // The start step: chooses an entry of `list`, then fetches its video or hides the banner.
    void StartWith(const std::string& list);

    void FetchVideoFile(const std::string& videoUrl);
    engine::Routine DownloadVideoFile(std::string url, std::string dest);
    // The part of `url` after its last "/" (all of it when there is none).
    static std::string GetFilename(const std::string& url);
    void OnVideoReady(const std::string& dest);
    void OnClicked();
    void DisableCrossPromotion();

    // The entry chosen at start, if any.
    const std::optional<TavrinCrossPromotionItem>& chosen() const { return tavrinCrossPromotion; }

  private:
    std::optional<TavrinCrossPromotionItem> tavrinCrossPromotion;
};

void from_json(const nlohmann::json& json, TavrinCrossPromotion::TavrinCrossPromotionItem& item);
