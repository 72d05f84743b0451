// The browser's HttpClient: every request goes through the page's fetch(), which runs beside
// the frame loop; its reply is handed back through blastline_fetch_done and passed on at the
// next poll(). emscripten's own Fetch API is not used: it runs on XMLHttpRequest, writes every
// non-2xx reply to the console as an error, and cannot stop a reply at a size limit while it
// streams in. Every request is cross-origin (CORS, no cookies), so a server must allow the
// page's origin; see the README.

#include "engine/net/http_client.h"

#include "engine/net/internal/http_common.h"

#include <emscripten/emscripten.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

// How a fetch ended, as blastline_fetch_done reports it.
enum FetchEnd : int { kReplied = 0, kNoReply = 1, kTooLarge = 2 };

// Starts fetch(); everything is read from memory before it returns. A browser cannot tell the
// connection from the wait for the reply, so the total time-out alone applies. Ends by calling
// _blastline_fetch_done(id, end, status, body, bodySize, headers, error) once, unless
// blastline_fetch_abort(id) came first; body, headers and error are malloc'd for C++ to free.
// clang-format off
EM_JS(void, blastline_fetch_start,
      (double id, const char* method, const char* url, const char* headersJson, const char* body,
       int bodySize, int totalMs, double maxBytes),
      {
          const done = (end, status, bytes, headerText, error) => {
              const entry = Module.blastlineFetches.get(id);
              if (!entry) return;
              clearTimeout(entry.timer);
              Module.blastlineFetches.delete(id);
              let bodyPointer = 0;
              if (bytes && bytes.length) {
                  bodyPointer = _malloc(bytes.length);
                  HEAPU8.set(bytes, bodyPointer);
              }
              _blastline_fetch_done(id, end, status, bodyPointer, bytes ? bytes.length : 0,
                                    allocateUTF8(headerText), allocateUTF8(error));
          };
          Module.blastlineFetches = Module.blastlineFetches || new Map();
          const controller = new AbortController();
          let timedOut = "";
          const entry = {controller : controller};
          entry.timer = setTimeout(() => {
              timedOut = "not complete within " + totalMs + " ms";
              controller.abort();
          }, totalMs);
          Module.blastlineFetches.set(id, entry);
          const init = {
              method : UTF8ToString(method),
              headers : JSON.parse(UTF8ToString(headersJson)),
              mode : "cors",
              credentials : "omit",
              cache : "no-store",
              redirect : "follow",
              signal : controller.signal
          };
          if (init.method != "GET" && init.method != "HEAD")
              init.body = HEAPU8.slice(body, body + bodySize);
          const target = UTF8ToString(url);
          fetch(target, init)
              .then(async (response) => {
                  let headerText = "";
                  response.headers.forEach((value, name) => {
                      headerText += name + ": " + value + "\n";
                  });
                  const tooLarge = () => {
                      controller.abort();
                      done(2, response.status, null, headerText, "");
                  };
                  if (Number(response.headers.get("content-length")) > maxBytes) return tooLarge();
                  const chunks = [];
                  let size = 0;
                  if (response.body) {
                      const reader = response.body.getReader();
                      for (;;) {
                          const part = await reader.read();
                          if (part.done) break;
                          size += part.value.length;
                          if (size > maxBytes) return tooLarge();
                          chunks.push(part.value);
                      }
                  }
                  const bytes = new Uint8Array(size);
                  let at = 0;
                  for (const chunk of chunks) {
                      bytes.set(chunk, at);
                      at += chunk.length;
                  }
                  done(0, response.status, bytes, headerText, "");
              })
              .catch((error) => done(1, 0, null, "", timedOut || String(error.message || error)));
      });
// clang-format on

// clang-format off
EM_JS(void, blastline_fetch_abort, (double id), {
    const entry = Module.blastlineFetches && Module.blastlineFetches.get(id);
    if (!entry) return;
    clearTimeout(entry.timer);
    Module.blastlineFetches.delete(id);
    entry.controller.abort();
});
// clang-format on

std::string oversizeError(std::size_t limit) {
    return fmt::format("reply larger than the limit of {} bytes", limit);
}

// Writes a download through a temporary file beside its target, renamed into place only when
// complete. False with `error` when it cannot be written.
bool writeDownload(const fs::path& target, HttpClient::RequestId id, std::string_view body,
                   std::string& error) {
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    const fs::path temp = temporaryPathFor(target, id);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(body.data(), std::streamsize(body.size()));
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            error = fmt::format("cannot write {}", temp.string());
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = fmt::format("cannot move {} into place: {}", target.string(), ec.message());
        return false;
    }
    return true;
}

// Reads a file:// request (from the packed content or the data directory).
HttpResponse answerLocally(const HttpRequest& request) {
    HttpResponse response;
    fs::path path;
    if (!filePathOf(request.url, path, response.error)) return response;
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    if (!in || fs::is_directory(path, ec)) {
        response.error = fmt::format("cannot open {}", path.string());
        return response;
    }
    const auto size = fs::file_size(path, ec);
    if (!ec && size > request.maxResponseBytes) {
        response.kind = HttpResultKind::DataProcessingError;
        response.error = oversizeError(request.maxResponseBytes);
        return response;
    }
    response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        response.error = fmt::format("cannot read {}", path.string());
        response.body.clear();
        return response;
    }
    response.kind = HttpResultKind::Success;
    return response;
}

std::vector<std::pair<std::string, std::string>> parseHeaders(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> headers;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t colon = line.find(": ");
        if (colon != std::string_view::npos)
            headers.emplace_back(lowerCase(line.substr(0, colon)),
                                 std::string(line.substr(colon + 2)));
    }
    return headers;
}

class FetchHttpClient;
// Request ids are unique across clients, so a reply finds its client after a client is gone.
std::unordered_map<HttpClient::RequestId, FetchHttpClient*> clientOfRequest;
HttpClient::RequestId nextRequestId = 1;

class FetchHttpClient final : public HttpClient {
  public:
    ~FetchHttpClient() override {
        for (auto& [id, transfer] : transfers_)
            abort(id);
    }

    RequestId send(HttpRequest request, Callback onDone) override {
        const RequestId id = nextRequestId++;
        Transfer& transfer = transfers_[id];
        transfer.request = std::move(request);
        transfer.onDone = std::move(onDone);
        if (transfer.request.url.starts_with("file://")) {
            transfer.response = answerLocally(transfer.request);
            transfer.answered = true;
            return id;
        }
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : transfer.request.headers)
            headers[name] = value;
        clientOfRequest[id] = this;
        const HttpRequest& r = transfer.request;
        blastline_fetch_start(double(id), r.method.c_str(), r.url.c_str(), headers.dump().c_str(),
                              r.body.data(), int(r.body.size()), int(r.totalTimeout.count()),
                              double(r.maxResponseBytes));
        return id;
    }

    void cancel(RequestId id) override {
        if (transfers_.erase(id) != 0) abort(id);
    }

    void poll() override {
        if (polling_) return;  // a callback polling again: this poll hands out the rest
        polling_ = true;
        std::vector<RequestId> answered;
        for (auto& [id, transfer] : transfers_)
            if (transfer.answered) answered.push_back(id);
        std::sort(answered.begin(), answered.end());
        for (RequestId id : answered) {
            auto it = transfers_.find(id);
            if (it == transfers_.end()) continue;  // cancelled by an earlier callback
            Transfer transfer = std::move(it->second);
            transfers_.erase(it);
            if (transfer.response.ok() && !transfer.request.downloadTo.empty()) {
                if (!writeDownload(transfer.request.downloadTo, id, transfer.response.body,
                                   transfer.response.error))
                    transfer.response.kind = HttpResultKind::DataProcessingError;
                transfer.response.body.clear();
            }
            if (transfer.onDone) transfer.onDone(transfer.response);
        }
        polling_ = false;
    }

    std::size_t pendingCount() const override { return transfers_.size(); }

    // The reply to request `id`, from the page.
    void conclude(RequestId id, int end, int status, std::string body, std::string_view headers,
                  std::string error) {
        auto it = transfers_.find(id);
        if (it == transfers_.end()) return;
        HttpResponse& response = it->second.response;
        it->second.answered = true;
        response.status = status;
        response.headers = parseHeaders(headers);
        if (end == kNoReply) {
            response.kind = HttpResultKind::ConnectionError;
            response.error = error.empty() ? "no reply" : std::move(error);
        } else if (end == kTooLarge) {
            response.kind = HttpResultKind::DataProcessingError;
            response.error = oversizeError(it->second.request.maxResponseBytes);
        } else if (status < 200 || status > 299) {
            response.kind = HttpResultKind::ProtocolError;
            response.error = fmt::format("HTTP status {}", status);
        } else {
            response.kind = HttpResultKind::Success;
            response.body = std::move(body);
        }
    }

  private:
    struct Transfer {
        HttpRequest request;
        Callback onDone;
        HttpResponse response;
        bool answered = false;  // response is final, handed out at the next poll
    };

    static void abort(RequestId id) {
        clientOfRequest.erase(id);
        blastline_fetch_abort(double(id));
    }

    std::unordered_map<RequestId, Transfer> transfers_;
    bool polling_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> createHttpClient() {
    return std::make_unique<FetchHttpClient>();
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void blastline_fetch_done(double id, int end, int status,
                                                          char* body, int bodySize, char* headers,
                                                          char* error) {
    const auto requestId = engine::HttpClient::RequestId(id);
    auto it = engine::clientOfRequest.find(requestId);
    if (it != engine::clientOfRequest.end()) {
        engine::FetchHttpClient* client = it->second;
        engine::clientOfRequest.erase(it);
        client->conclude(requestId, end, status, body ? std::string(body, size_t(bodySize)) : "",
                         headers ? headers : "", error ? error : "");
    }
    std::free(body);
    std::free(headers);
    std::free(error);
}
