#include "engine/net/curl_http_client.h"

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

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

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

// file:///absolute/path or file://localhost/absolute/path, percent-escapes decoded.
bool filePathOf(std::string_view url, fs::path& path, std::string& error) {
    constexpr std::string_view scheme = "file://";
    std::string_view rest = url.substr(scheme.size());
    if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with("/")) {
        error = fmt::format("file address {} is not an absolute local path", url);
        return false;
    }
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit((unsigned char)rest[i + 1]) &&
            std::isxdigit((unsigned char)rest[i + 2])) {
            decoded += char(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    path = decoded;
    return true;
}

constexpr std::string_view kPartMark = ".part-";

fs::path temporaryPathFor(const fs::path& target, HttpClient::RequestId id) {
    fs::path temp = target;
    temp += fmt::format("{}{}", kPartMark, id);
    return temp;
}

bool isTemporaryName(const std::string& name) {
    const size_t mark = name.rfind(kPartMark);
    if (mark == std::string::npos || mark == 0) return false;
    const std::string_view id = std::string_view(name).substr(mark + kPartMark.size());
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

void removeUnfinishedDownloads(const fs::path& folder) {
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (isTemporaryName(it->path().filename().string()) &&
            it->symlink_status(entryError).type() == fs::file_type::regular &&
            fs::remove(it->path(), entryError))
            ++removed;
    }
    if (removed > 0)
        Log::info(fmt::format("removed {} unfinished download{} from {}", removed,
                              removed == 1 ? "" : "s", folder.string()));
}

const char* httpResultKindName(HttpResultKind kind) {
    switch (kind) {
        case HttpResultKind::Success:
            return "success";
        case HttpResultKind::ConnectionError:
            return "connection error";
        case HttpResultKind::ProtocolError:
            return "protocol error";
        case HttpResultKind::DataProcessingError:
            return "data processing error";
    }
    return "unknown";
}

namespace {

// `path` lies inside `root` once both are resolved (links, "..", "."); false when either cannot be.
bool insideRoot(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path resolvedRoot = fs::canonical(root, ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto [rootEnd, at] =
        std::mismatch(resolvedRoot.begin(), resolvedRoot.end(), resolved.begin(), resolved.end());
    return rootEnd == resolvedRoot.end() && at != resolved.end();
}

}  // namespace

bool isRegularFileInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    return !root.empty() && insideRoot(path, root) && fs::is_regular_file(path, ec);
}

std::string percentEncode(std::string_view text, bool keepSlashes) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' ||
            (keepSlashes && c == '/'))
            out += char(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

bool isWebAddress(std::string_view url) {
    const std::string start = lowerCase(url.substr(0, 8));
    return start.starts_with("http://") || start.starts_with("https://");
}

std::string HttpResponse::header(std::string_view name) const {
    const std::string wanted = lowerCase(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return {};
}

std::shared_ptr<HttpOperation> sendHttp(HttpClient& client, HttpRequest request) {
    auto operation = std::make_shared<HttpOperation>();
    std::weak_ptr<HttpOperation> weak = operation;
    operation->id_ = client.send(std::move(request), [weak](const HttpResponse& response) {
        if (auto op = weak.lock()) op->response_ = response;
    });
    return operation;
}

struct CurlHttpClient::Transfer {
    RequestId id = 0;
    HttpRequest request;
    Callback onDone;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    std::size_t received = 0;
    bool oversize = false;
    std::string writeError;  // set when the download file could not be written
    fs::path tempPath;
    std::FILE* file = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool cancelled = false;  // only while being dispatched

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
        if (request.downloadTo.has_parent_path())
            fs::create_directories(request.downloadTo.parent_path(), ec);
        tempPath = temporaryPathFor(request.downloadTo, id);
        file = std::fopen(tempPath.c_str(), "wb");
        if (!file) {
            error = fmt::format("cannot create {}: {}", tempPath.string(), std::strerror(errno));
            tempPath.clear();
            return false;
        }
        return true;
    }

    // Moves a finished download into place; false with the reason in `error`.
    bool commitDownload(std::string& error) {
        const bool flushed = std::fflush(file) == 0;
        const int flushErrno = errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed || !closed) {
            error = fmt::format("cannot write {}: {}", tempPath.string(),
                                std::strerror(flushed ? errno : flushErrno));
            return false;
        }
        std::error_code ec;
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
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        response.kind = HttpResultKind::ConnectionError;
        response.error = fmt::format("cannot open {}", path.string());
        return;
    }
    struct CloseOnExit {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } closer{fd};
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
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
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
        response.kind = HttpResultKind::ProtocolError;
        response.error = fmt::format("HTTP status {}", response.status);
    } else if (!transfer.request.downloadTo.empty() && !transfer.commitDownload(response.error)) {
        response.kind = HttpResultKind::DataProcessingError;
    } else {
        response.kind = HttpResultKind::Success;
    }
    if (!response.ok()) response.body.clear();
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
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
    Transfer& added = *transfer;
    transfers_.emplace(id, std::move(transfer));
    if (added.request.url.starts_with("file://"))
        local_.push_back(id);
    else
        start(added);
    return id;
}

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
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.totalTimeout.count()));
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
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    for (const auto& [name, value] : request.headers)
        transfer.headerList =
            curl_slist_append(transfer.headerList, fmt::format("{}: {}", name, value).c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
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
    if (dispatching_)
        for (Finished& finished : *dispatching_)
            if (finished.transfer->id == id) finished.transfer->cancelled = true;
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    detach(*it->second);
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
        if (transfer.request.url.starts_with("file://")) answerLocally(transfer);
        finished.push_back({std::move(it->second), std::move(transfer.response)});
        transfers_.erase(it);
    }

    dispatching_ = &finished;
    for (Finished& done : finished)
        if (!done.transfer->cancelled && done.transfer->onDone)
            done.transfer->onDone(done.response);
    dispatching_ = nullptr;
}

}  // namespace engine
