#pragma once

#include "engine/core/engine.h"
#include "engine/core/routine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    // http, https or file:// (a file:// address is read locally and ends with the same result
    // kinds, so an offline default can stand in for a server; see localFilesRoot).
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
    // Larger replies end as DataProcessingError; nothing of them is kept.
    std::size_t maxResponseBytes = 1 << 20;
    // When set, the body streams into this file through a temporary file beside it that is
    // renamed into place only on success, so a failed download never leaves a partial file.
    std::filesystem::path downloadTo;
    // The folder a file:// address may be read from: only regular files inside it (after
    // resolving links) are opened. Empty, as for every address that came from a server: file://
    // is refused without touching the file system.
    std::filesystem::path localFilesRoot;
};

enum class HttpResultKind { Success, ConnectionError, ProtocolError, DataProcessingError };

const char* httpResultKindName(HttpResultKind kind);

// Removes the temporary files that downloads into `folder` left when their process was killed
// (`NAME.part-ID`, see HttpRequest::downloadTo). For the start of a run, before any download
// into the folder begins; logs how many went.
void removeUnfinishedDownloads(const std::filesystem::path& folder);

struct HttpResponse {
    HttpResultKind kind = HttpResultKind::ConnectionError;
    long status = 0;                                           // HTTP status when one arrived
    std::string body;                                          // empty when downloadTo was used
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string error;      // human-readable reason when kind != Success
    bool timedOut = false;  // a ConnectionError because the request ran out of time

    // Value of the first header of that name (any case); empty when there is none.
    std::string header(std::string_view name) const;
    bool ok() const { return kind == HttpResultKind::Success; }
};

// The rule of HttpRequest::localFilesRoot, for callers that open such files themselves: `path`
// is a regular file inside `root` once both are resolved (links, "..", "."). Only stats, never
// opens.
bool isRegularFileInside(const std::filesystem::path& path, const std::filesystem::path& root);

// http:// or https:// (any case of the scheme).
bool isWebAddress(std::string_view url);

// RFC 3986 percent-encoding: everything but the unreserved characters (and, with `keepSlashes`,
// the slashes of a path) escaped.
std::string percentEncode(std::string_view text, bool keepSlashes = false);

// Asynchronous HTTP: requests progress while the frame loop runs and complete on the main thread.
// An interface, so tests and a phone build can supply another back end. As an engine's system
// (installed by the app set-up, before the others) it is polled at the start of every frame.
class HttpClient : public EngineSystem {
  public:
    using RequestId = std::uint64_t;
    using Callback = std::function<void(const HttpResponse&)>;

    virtual ~HttpClient() = default;
    // Starts the request; `onDone` runs from a later poll(), never from inside send().
    virtual RequestId send(HttpRequest request, Callback onDone) = 0;
    // onDone is then never called. Unknown or finished ids are ignored.
    virtual void cancel(RequestId id) = 0;
    // Called once per frame by the main loop; completion callbacks run here.
    virtual void poll() = 0;
    void beginFrame() override { poll(); }
    // Requests sent and neither completed nor cancelled.
    virtual std::size_t pendingCount() const = 0;
};

// The platform's client: libcurl on the desktop, the browser's fetch in the web build.
std::unique_ptr<HttpClient> createHttpClient();

// A request a routine can await: `auto op = sendHttp(client, request); co_await op;` then read
// op->response(). A routine that ends first (its owner hidden or destroyed) drops the
// operation; the reply is then discarded when it arrives.
class HttpOperation : public AsyncOperation {
  public:
    bool isDone() const override { return response_.has_value(); }
    // Valid once isDone().
    const HttpResponse& response() const { return *response_; }
    HttpClient::RequestId id() const { return id_; }

  private:
    friend std::shared_ptr<HttpOperation> sendHttp(HttpClient& client, HttpRequest request);
    HttpClient::RequestId id_ = 0;
    std::optional<HttpResponse> response_;
};

std::shared_ptr<HttpOperation> sendHttp(HttpClient& client, HttpRequest request);

}  // namespace engine
