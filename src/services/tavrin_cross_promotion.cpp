#include "services/tavrin_cross_promotion.h"

#include "engine/app/app_identity.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/net/http_client.h"
#include "engine/services/url_opener.h"
#include "services/json_helper.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <vector>

ENGINE_REGISTER_COMPONENT(TavrinCrossPromotion) {
    type.field("preview_image", &TavrinCrossPromotion::preview_image)
        .field("tavrinVideoPlayer", &TavrinCrossPromotion::tavrinVideoPlayer)
        .operation("OnClicked", &TavrinCrossPromotion::OnClicked);
}

using Item = TavrinCrossPromotion::TavrinCrossPromotionItem;

void from_json(const nlohmann::json& json, Item& item) {
    // A member of another type than text makes the whole record unreadable (reported by
    // JsonHelper); null counts as absent.
    const auto read = [&](const char* name, std::optional<std::string>& out) {
        if (const auto member = json.find(name); member != json.end() && !member->is_null())
            out = member->get<std::string>();
    };
    read("gameName", item.gameName);
    read("videoUrl", item.videoUrl);
    read("clickUrl", item.clickUrl);
    read("identifier", item.identifier);
    read("weight", item.weight);
}

namespace {

// The entry's weight when it takes part in the choice.
std::optional<int64_t> participatingWeight(const Item& item) {
    if (!item.weight) return std::nullopt;
    int32_t weight = 0;
    std::string ignored;
    if (!engine::parseInt32(*item.weight, weight, ignored)) return std::nullopt;
    if (item.identifier && *item.identifier == engine::kApplicationIdentifier) return std::nullopt;
    // A negative weight has no chance to give; it would only shift the others' draws.
    if (weight < 0) return std::nullopt;
    return weight;
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name for a file directly inside the cache folder: no control characters and not "." or "..".
// It has no "/" already, being the last segment of an address.
bool staysInFolder(const std::string& name) {
    if (name == "." || name == "..") return false;
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// A file:// address the video player reads back as exactly `path` ("%" would start an escape).
std::string fileAddress(const std::string& path) {
    std::string address = "file://";
    for (const char c : path)
        address += c == '%' ? std::string("%25") : std::string(1, c);
    return address;
}

}  // namespace

std::optional<Item> Item::CreateFromJSON(const std::string& jsonArrayString,
                                         engine::Random& random) {
    const std::vector<Item> items = JsonHelper::FromJson<Item>(jsonArrayString);
    engine::Log::info(jsonArrayString);
    if (items.empty()) return std::nullopt;

    const std::string appIdentifier(engine::kApplicationIdentifier);
    int64_t total = 0;
    for (const Item& item : items) {
        const std::optional<int64_t> weight = participatingWeight(item);
        if (!weight) continue;
        engine::Log::info("Application identifier =|" + appIdentifier + "| item.identifier=|" +
                          item.identifier.value_or("") + "|");
        total += *weight;
        engine::Log::info("item.videoUrl = " + item.videoUrl.value_or(""));
    }
    if (total == 0) return std::nullopt;

    const int64_t rand = random.range(int64_t{0}, total);
    int64_t totalWeight = 0;
    for (const Item& item : items) {
        const std::optional<int64_t> weight = participatingWeight(item);
        if (!weight) continue;
        totalWeight += *weight;
        engine::Log::info(fmt::format("item.videoUrl = {}totalWeight={},rand={}",
                                      item.videoUrl.value_or(""), totalWeight, rand));
        // Strictly greater: entry k wins the draws [sum before it, sum with it), its weight's
        // share of the total, and a weight of 0 wins none.
        if (totalWeight > rand) return item;
    }
    return std::nullopt;
}

void TavrinCrossPromotion::onStart() {
    StartWith(
        StatManager::GetValueStr(StatManagerConstants::RCKEY_NS_GAME_CROSS_PROMOTION_JSON_MULTI));
}

void TavrinCrossPromotion::StartWith(const std::string& list) {
    // "{}" is how the publisher turns the banner off, and a missing value gives no list either:
    // there is nothing to read.
    if (list != "{}" && !list.empty())
        tavrinCrossPromotion = TavrinCrossPromotionItem::CreateFromJSON(list, engine().random());
    if (tavrinCrossPromotion && tavrinCrossPromotion->videoUrl) {
        engine::Log::info("tavrinCrossPromotion = " + *tavrinCrossPromotion->videoUrl);
        FetchVideoFile(*tavrinCrossPromotion->videoUrl);
    } else {
        DisableCrossPromotion();
    }
}

std::string TavrinCrossPromotion::GetFilename(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

void TavrinCrossPromotion::FetchVideoFile(const std::string& videoUrl) {
    const std::string name = GetFilename(videoUrl);
    if (name.empty() || !endsWith(name, "mp4") || videoUrl.rfind("http", 0) != 0) {
        engine::Log::error("TavrinCrossPromotion: \"" + videoUrl + "\" refused: " +
                           (videoUrl.rfind("http", 0) != 0 ? "not an http(s) address"
                                                           : "not the address of an mp4 file"));
        DisableCrossPromotion();
        return;
    }
    const std::filesystem::path folder = engine().options().dataDir;
    if (folder.empty() || !staysInFolder(name)) {
        engine::Log::error(folder.empty()
                               ? "TavrinCrossPromotion: no data directory to keep the video in"
                               : "TavrinCrossPromotion: \"" + name +
                                     "\" is not a file name of the data directory");
        DisableCrossPromotion();
        return;
    }
    const std::string dest = (folder / name).string();
    engine::Log::info("dest = " + dest);
    std::error_code ec;
    if (!std::filesystem::exists(dest, ec)) {
        startRoutine(DownloadVideoFile(videoUrl, dest));
        return;
    }
    engine::Log::info("file already exists");
    OnVideoReady(dest);
}

engine::Routine TavrinCrossPromotion::DownloadVideoFile(std::string url, std::string dest) {
    engine::HttpClient& client = engine().get<engine::HttpClient>();
    engine::HttpRequest request;
    request.url = url;
    // Streamed into a temporary file beside `dest` and renamed only once complete, so a cut or
    // refused download leaves nothing that a later run would take for the video.
    request.downloadTo = dest;
    request.maxResponseBytes = kMaxVideoBytes;
    request.totalTimeout = std::chrono::seconds(60);
    const std::shared_ptr<engine::HttpOperation> download = engine::sendHttp(client, request);
    // The request goes with the routine, however it ends (the banner hidden, the scene left).
    struct Release {
        engine::HttpClient& client;
        std::shared_ptr<engine::HttpOperation> operation;
        ~Release() {
            if (!operation->isDone()) client.cancel(operation->id());
        }
    } release{client, download};
    co_await download;

    const engine::HttpResponse& response = download->response();
    switch (response.kind) {
        case engine::HttpResultKind::Success: {
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(dest, ec);
            engine::Log::info(fmt::format("{}:\nReceived: {} bytes", url, ec ? 0 : bytes));
            OnVideoReady(dest);
            break;
        }
        case engine::HttpResultKind::ProtocolError:
            engine::Log::error(url + ": HTTP Error: " + response.error);
            DisableCrossPromotion();
            break;
        case engine::HttpResultKind::ConnectionError:
        case engine::HttpResultKind::DataProcessingError:
            engine::Log::error(url + ": Error: " + response.error);
            DisableCrossPromotion();
            break;
    }
}

void TavrinCrossPromotion::OnVideoReady(const std::string& dest) {
    engine::Log::info("OnVideoReady");
    TavrinVideoPlayer* player = tavrinVideoPlayer.get();
    engine::VideoPlayer* video = player ? player->vp.get() : nullptr;
    if (!video) {
        engine::Log::error("TavrinCrossPromotion: no video player to play " + dest);
        DisableCrossPromotion();
        return;
    }
    video->source = fileAddress(dest);
    if (engine::UiImage* image = player->rawImage.get()) image->picture = preview_image;
    if (!player->StartPlayVideo()) {
        // A cached file that cannot be played would be taken for the video on every run; it goes,
        // so the next run downloads it again.
        std::error_code ec;
        std::filesystem::remove(dest, ec);
        engine::Log::error("TavrinCrossPromotion: " + dest + " does not play and was removed");
        DisableCrossPromotion();
    }
}

void TavrinCrossPromotion::OnClicked() {
    if (!tavrinCrossPromotion) return;
    if (!tavrinCrossPromotion->clickUrl) {
        engine::Log::info("TavrinCrossPromotion.clickUrl == null");
        return;
    }
    engine::UrlOpener().open(*tavrinCrossPromotion->clickUrl);
}

void TavrinCrossPromotion::DisableCrossPromotion() {
    gameObject().setActive(false);
}
