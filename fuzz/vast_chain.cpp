// A whole ad load, as the ads service runs it: the ad tag's reply, the wrappers it leads to, the
// inline ad chosen from the last one, its media downloaded into the cache and decoded on a thread
// of its own. The replies come from the input through a client that answers each request in
// turn: the input is the replies one after another, split at lines "----". The first byte picks
// the format (0 banner, 1 interstitial, 2 rewarded, modulo 3).

#include "engine/core/engine.h"
#include "engine/net/http_client.h"
#include "engine/services/vast_loader.h"
#include "engine/services/vast_mobile_ads.h"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers every request, on the next poll, with the next reply of the input (200 OK), written
// to the request's file for downloads; refused once the replies run out.
class ReplayHttpClient final : public engine::HttpClient {
  public:
    std::deque<std::string> replies;

    RequestId send(engine::HttpRequest request, Callback onDone) override {
        pending_.push_back({++lastId_, std::move(request), std::move(onDone)});
        return lastId_;
    }
    void cancel(RequestId id) override {
        std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
    }
    void poll() override {
        std::vector<Pending> due;
        due.swap(pending_);
        for (Pending& p : due) {
            engine::HttpResponse response;
            if (replies.empty()) {
                response.error = "connection refused";
            } else {
                response.kind = engine::HttpResultKind::Success;
                response.status = 200;
                response.body = std::move(replies.front());
                replies.pop_front();
                if (response.body.size() > p.request.maxResponseBytes) {
                    response.kind = engine::HttpResultKind::DataProcessingError;
                    response.error = "reply too large";
                    response.body.clear();
                } else if (!p.request.downloadTo.empty()) {
                    std::ofstream(p.request.downloadTo, std::ios::binary) << response.body;
                    response.body.clear();
                }
            }
            p.onDone(response);
        }
    }
    std::size_t pendingCount() const override { return pending_.size(); }

  private:
    struct Pending {
        RequestId id;
        engine::HttpRequest request;
        Callback onDone;
    };
    std::vector<Pending> pending_;
    RequestId lastId_ = 0;
};

struct Service {
    fs::path cache =
        fs::temp_directory_path() / ("blastline-fuzz-ad-cache-" + std::to_string(getpid()));
    engine::Engine engine;
    ReplayHttpClient http;
    engine::VastMobileAds ads{engine, http, [this] {
                                  engine::VastMobileAds::Options options;
                                  options.contentDir = BLASTLINE_DEFAULT_CONTENT;
                                  options.cacheDir = cache;
                                  // Time goes to many inputs rather than a few large pictures.
                                  options.settings.maxMediaPixels = 1024 * 1024;
                                  return options;
                              }()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Service service;
    if (size == 0) return 0;
    const auto format = engine::AdFormat(data[0] % 3);
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    service.http.replies.clear();
    constexpr std::string_view kSplit = "\n----\n";
    for (size_t at; (at = rest.find(kSplit)) != std::string_view::npos;
         rest.remove_prefix(at + kSplit.size()))
        service.http.replies.emplace_back(rest.substr(0, at));
    service.http.replies.emplace_back(rest);
    // Each input downloads afresh: the cache names files by address.
    std::error_code ec;
    fs::remove_all(service.cache, ec);
    fs::create_directories(service.cache, ec);

    bool done = false;
    engine::VastLoader loader(service.ads, format, "https://ads.example/vast/tag.xml",
                              [&done](auto&&...) { done = true; });
    for (int frame = 0; frame < 2000 && !done; ++frame) {
        service.http.poll();
        loader.poll();
        if (frame > 32) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
