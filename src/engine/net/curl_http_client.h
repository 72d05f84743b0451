#pragma once

#include "engine/net/http_client.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

// HttpClient on libcurl's multi interface. poll() drives every transfer without blocking and runs
// the callbacks of the finished ones, so the whole client lives on the main thread. TLS peers and
// host names are verified; only http and https are spoken over the network (redirects included),
// file:// addresses are read by the client itself, and only inside the request's
// localFilesRoot.
class CurlHttpClient final : public HttpClient {
  public:
    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    RequestId send(HttpRequest request, Callback onDone) override;
    void cancel(RequestId id) override;
    void poll() override;
    std::size_t pendingCount() const override { return transfers_.size(); }

    struct Transfer;

  private:
    struct Finished {
        std::unique_ptr<Transfer> transfer;
        HttpResponse response;
    };

    void start(Transfer& transfer);
    void detach(Transfer& transfer);

    void* multi_ = nullptr;  // CURLM*
    RequestId nextId_ = 1;
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> transfers_;
    // file:// requests and requests that failed before reaching the network: answered at the
    // next poll so that callbacks never run inside send().
    std::vector<RequestId> local_;
    // Completions being handed out by poll(); cancel() marks them so their callbacks are skipped.
    std::vector<Finished>* dispatching_ = nullptr;
};

}  // namespace engine
