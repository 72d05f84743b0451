#include "engine/net/curl_http_client.h"

#include "engine/net/internal/http_common.h"

#include "engine/core/log.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Returns a view into the same characters, so it lives only as long as `text`. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string oversizeError(std::size_t limit) {
    return fmt::format("reply larger than the limit of {} bytes", limit);
}

}  // namespace

// Held by unique_ptr so that its address stays the same while libcurl keeps pointers to it, its
// error buffer and its request body, even when ownership moves from transfers_ to a Finished
// entry.
struct CurlHttpClient::Transfer {
    RequestId id = 0;
    HttpRequest request;
    Callback onDone;
    // Not released by the destructor: detach() must run first, because the handle has to leave the
    // multi handle before it is cleaned up.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    // Counted apart from response.body, which stays empty during a download.
    std::size_t received = 0;
    bool oversize = false;
    std::string writeError;  // set when the download file could not be written
    // While non-empty, names a file that the destructor will delete.
    fs::path tempPath;
    std::FILE* file = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool cancelled = false;  // only while being dispatched

    // Cleans up a download that failed or was cancelled: the partial file is closed and deleted
    // here. After a successful commitDownload() both members are already reset, so nothing is
    // removed.
    ~Transfer() {
        if (file) std::fclose(file);
        if (!tempPath.empty()) {
            std::error_code ec;
            fs::remove(tempPath, ec);
        }
        if (headerList) curl_slist_free_all(headerList);
    }

    // Bytes of body; false stops the transfer.
    bool accept(const char* data, std::size_t size) {
        // A reply of exactly maxResponseBytes passes. With a limit of 1048576 and 1048570 bytes
        // received, a chunk of 10 is refused whole, and none of it is stored.
        if (received + size > request.maxResponseBytes) {
            oversize = true;
            return false;
        }
        received += size;
        if (!request.downloadTo.empty()) {
            if (std::fwrite(data, 1, size, file) != size) {
                writeError =
                    fmt::format("cannot write {}: {}", tempPath.string(), std::strerror(errno));
                return false;
            }
        } else {
            response.body.append(data, size);
        }
        return true;
    }

    // Opens the temporary file of a download; false with the reason in `error`.
    bool openDownload(std::string& error) {
        std::error_code ec;
        // An error here is not checked, since fopen below then fails and reports the reason.
        if (request.downloadTo.has_parent_path())
            fs::create_directories(request.downloadTo.parent_path(), ec);
        tempPath = temporaryPathFor(request.downloadTo, id);
        file = std::fopen(tempPath.c_str(), "wb");
        if (!file) {
            error = fmt::format("cannot create {}: {}", tempPath.string(), std::strerror(errno));
            // Nothing was created, so the destructor must have nothing to delete.
            tempPath.clear();
            return false;
        }
        return true;
    }

    // Moves a finished download into place; false with the reason in `error`.
    bool commitDownload(std::string& error) {
        // Buffered bytes may reach the disk only now, so a full disk can first show up here. Both
        // results count, and the flush's errno is saved because fclose may overwrite it.
        const bool flushed = std::fflush(file) == 0;
        const int flushErrno = errno;
        const bool closed = std::fclose(file) == 0;
        // Reset even after a failed close, as the stream may not be closed a second time.
        file = nullptr;
        if (!flushed || !closed) {
            error = fmt::format("cannot write {}: {}", tempPath.string(),
                                std::strerror(flushed ? errno : flushErrno));
            return false;
        }
        std::error_code ec;
        // The temporary file lies in the target's own folder, so this is a rename within one
        // directory and replaces an existing target in one step. On failure tempPath stays set and
        // the destructor deletes the file.
        fs::rename(tempPath, request.downloadTo, ec);
        if (ec) {
            error = fmt::format("cannot move {} into place: {}", request.downloadTo.string(),
                                ec.message());
            return false;
        }
        tempPath.clear();
        return true;
    }
};

namespace {

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<CurlHttpClient::Transfer*>(user);
    // Returning fewer bytes than were offered makes libcurl abort with a generic write error;
    // conclude() finds the real reason in `oversize` or `writeError`.
    return transfer->accept(data, size * count) ? size * count : 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<CurlHttpClient::Transfer*>(user);
    const std::string_view line(data, size * count);
    // A new status line (after a redirect or an interim 1xx reply) starts a new header set.
    if (line.starts_with("HTTP/")) {
        transfer->response.headers.clear();
        return size * count;
    }
    // "Content-Type: text/html\r\n" is stored as "content-type" and "text/html". The blank line
    // that ends the headers has no colon and is skipped; repeated names are kept in order of
    // arrival.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
        transfer->response.headers.emplace_back(lowerCase(trim(line.substr(0, colon))),
                                                std::string(trim(line.substr(colon + 1))));
    return size * count;
}

// Reads a file:// request into its response. Only a regular file inside the request's
// localFilesRoot is read: nothing else (a device, a FIFO, a file elsewhere) is ever opened, and
// the refusal reads the same whether or not such a file exists.
void answerLocally(CurlHttpClient::Transfer& transfer) {
    HttpResponse& response = transfer.response;
    const HttpRequest& request = transfer.request;
    fs::path path;
    if (!filePathOf(request.url, path, response.error)) {
        response.kind = HttpResultKind::ConnectionError;
        return;
    }
    if (request.localFilesRoot.empty() || !insideRoot(path, request.localFilesRoot)) {
        response.kind = HttpResultKind::ConnectionError;
        response.error = fmt::format("file address {} is not allowed here", request.url);
        return;
    }
    // Non-blocking, so even a FIFO that slipped in (a race) cannot hold the frame; fstat then
    // tells what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat status {};
    // Checks the opened descriptor rather than the path, so the file examined is the one that is
    // read.
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        response.kind = HttpResultKind::ConnectionError;
        response.error = fmt::format("cannot open {}", path.string());
        return;
    }
    // Closes the descriptor on every return below.
    struct CloseOnExit {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } closer{fd};
    // Checked before openDownload(), so a file that is too large leaves an existing target folder
    // untouched. accept() still counts the bytes in case the file grows while it is read.
    if (std::size_t(status.st_size) > request.maxResponseBytes) {
        response.kind = HttpResultKind::DataProcessingError;
        response.error = oversizeError(request.maxResponseBytes);
        return;
    }
    if (!request.downloadTo.empty() && !transfer.openDownload(response.error)) {
        response.kind = HttpResultKind::DataProcessingError;
        return;
    }
    char buffer[64 * 1024];
    bool readFailed = false;
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readFailed = true;
        // Zero bytes mean the end of the file; a refusal by accept() has already recorded its
        // reason in the transfer.
        if (got <= 0 || !transfer.accept(buffer, std::size_t(got))) break;
    }
    if (transfer.oversize || !transfer.writeError.empty()) {
        response.kind = HttpResultKind::DataProcessingError;
        response.error =
            transfer.oversize ? oversizeError(request.maxResponseBytes) : transfer.writeError;
        response.body.clear();
        return;
    }
    if (readFailed) {
        response.kind = HttpResultKind::ConnectionError;
        response.error = fmt::format("cannot read {}", path.string());
        response.body.clear();
        return;
    }
    if (!request.downloadTo.empty() && !transfer.commitDownload(response.error)) {
        response.kind = HttpResultKind::DataProcessingError;
        return;
    }
    response.kind = HttpResultKind::Success;
}

// The outcome of a network transfer that libcurl has finished with `code`.
void conclude(CurlHttpClient::Transfer& transfer, CURLcode code) {
    HttpResponse& response = transfer.response;
    // Read before any decision, so a failed transfer also reports its status if one arrived.
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
    // The transfer's own reasons come before the general test of `code`: a stop requested by
    // onBody() also arrives as an error code and would otherwise count as a ConnectionError.
    if (transfer.oversize || code == CURLE_FILESIZE_EXCEEDED) {
        response.kind = HttpResultKind::DataProcessingError;
        response.error = oversizeError(transfer.request.maxResponseBytes);
    } else if (!transfer.writeError.empty()) {
        response.kind = HttpResultKind::DataProcessingError;
        response.error = transfer.writeError;
    } else if (code == CURLE_BAD_CONTENT_ENCODING) {
        response.kind = HttpResultKind::DataProcessingError;
        response.error = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
    } else if (code != CURLE_OK) {
        response.kind = HttpResultKind::ConnectionError;
        response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        response.error = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
    } else if (response.status < 200 || response.status > 299) {
        // A 404, for example, ends here with "HTTP status 404", and its download is never moved
        // into place.
        response.kind = HttpResultKind::ProtocolError;
        response.error = fmt::format("HTTP status {}", response.status);
    } else if (!transfer.request.downloadTo.empty() && !transfer.commitDownload(response.error)) {
        response.kind = HttpResultKind::DataProcessingError;
    } else {
        response.kind = HttpResultKind::Success;
    }
    // Drops partial bodies and the pages that servers send with an error status; status and
    // headers stay.
    if (!response.ok()) response.body.clear();
}

}  // namespace

std::unique_ptr<HttpClient> createHttpClient() {
    return std::make_unique<CurlHttpClient>();
}

CurlHttpClient::CurlHttpClient() {
    static std::once_flag initialised;
    // Global set-up must come before other libcurl use and is needed once per process, however
    // many clients are created.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    // Handles must leave the multi handle before it is cleaned up, and before their Transfers,
    // which they point into, are destroyed. Callbacks of pending requests are not run.
    for (auto& [id, transfer] : transfers_)
        detach(*transfer);
    transfers_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpClient::RequestId CurlHttpClient::send(HttpRequest request, Callback onDone) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = nextId_++;
    transfer->request = std::move(request);
    transfer->onDone = std::move(onDone);
    const RequestId id = transfer->id;
    // Taken before the pointer moves into the map; the object itself stays where it is.
    Transfer& added = *transfer;
    transfers_.emplace(id, std::move(transfer));
    if (added.request.url.starts_with("file://"))
        local_.push_back(id);
    else
        start(added);
    return id;
}

// Sets up a network transfer. If that fails, the response is filled in and the id goes to local_,
// so the caller hears of it from poll() like any other result.
void CurlHttpClient::start(Transfer& transfer) {
    const HttpRequest& request = transfer.request;
    std::string error;
    if (!request.downloadTo.empty() && !transfer.openDownload(error)) {
        transfer.response.kind = HttpResultKind::DataProcessingError;
        transfer.response.error = error;
        local_.push_back(transfer.id);
        return;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        transfer.response.kind = HttpResultKind::ConnectionError;
        transfer.response.error = "cannot create a transfer";
        local_.push_back(transfer.id);
        return;
    }
    transfer.easy = easy;
    // Lets poll() get from a finished easy handle back to its Transfer.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    // Only the web protocols over the network, also after a redirect: a reply must never make
    // the client read local files or speak other protocols.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // curl_easy_setopt is variadic and converts nothing, so each number must already have the type
    // that its option expects.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.totalTimeout.count()));
    // Lets libcurl refuse a reply that announces too large a size; accept() catches those that
    // announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxResponseBytes));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Blastline/" BLASTLINE_VERSION);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.method != "GET") {
        // libcurl does not copy these bytes; they stay valid because the request lives in the
        // Transfer. The size is passed separately, so a body may contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    for (const auto& [name, value] : request.headers)
        transfer.headerList =
            curl_slist_append(transfer.headerList, fmt::format("{}: {}", name, value).c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    // The list is not copied either, so the Transfer frees it only after detach() has cleaned up
    // the handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
}

void CurlHttpClient::detach(Transfer& transfer) {
    if (!transfer.easy) return;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer.easy);
    curl_easy_cleanup(transfer.easy);
    transfer.easy = nullptr;
}

void CurlHttpClient::cancel(RequestId id) {
    // A request whose result is being handed out has already left transfers_, so it can only be
    // marked here. This is how one callback can cancel another that is due later in the same
    // poll().
    if (dispatching_)
        for (Finished& finished : *dispatching_)
            if (finished.transfer->id == id) finished.transfer->cancelled = true;
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    detach(*it->second);
    // Destroys the Transfer, and with it any partial download.
    transfers_.erase(it);
    std::erase(local_, id);
}

void CurlHttpClient::poll() {
    if (dispatching_) return;  // a callback polling again: the outer poll hands out the rest
    std::vector<Finished> finished;

    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // The message and the easy handle become invalid in detach(), so the result is read first.
        conclude(*transfer, message->data.result);
        detach(*transfer);
        auto it = transfers_.find(transfer->id);
        finished.push_back({std::move(it->second), std::move(transfer->response)});
        transfers_.erase(it);
    }

    std::vector<RequestId> local;
    local.swap(local_);
    for (RequestId id : local) {
        auto it = transfers_.find(id);
        if (it == transfers_.end()) continue;
        Transfer& transfer = *it->second;
        // Other ids here failed in start() and already carry their response.
        if (transfer.request.url.starts_with("file://")) answerLocally(transfer);
        finished.push_back({std::move(it->second), std::move(transfer.response)});
        transfers_.erase(it);
    }

    // Callbacks run only after both loops, when transfers_ and local_ are no longer being walked,
    // so they may send or cancel. `finished` does not change while it is handed out.
    dispatching_ = &finished;
    for (Finished& done : finished)
        if (!done.transfer->cancelled && done.transfer->onDone)
            done.transfer->onDone(done.response);
    dispatching_ = nullptr;
}

}  // namespace engine
