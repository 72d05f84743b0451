#include "engine/net/http_client.h"

#include "engine/core/log.h"
#include "engine/net/internal/http_common.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPartMark = ".part-";
}  // namespace

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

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
        // In "/a%20b" the escape at index 2 becomes a space and i moves on to the "b". An
        // incomplete escape such as a final "%2" is kept as written.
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

// Appends to the file name: "data.bin" with id 7 gives "data.bin.part-7" in the same folder.
fs::path temporaryPathFor(const fs::path& target, HttpClient::RequestId id) {
    fs::path temp = target;
    temp += fmt::format("{}{}", kPartMark, id);
    return temp;
}

namespace {

// Accepts only a non-empty name, the last mark and then digits alone: "a.part-12" matches, while
// ".part-12" and "a.part-x" do not.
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
        // Separate from `ec`, so one file that cannot be removed does not end the loop.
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

bool insideRoot(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path resolvedRoot = fs::canonical(root, ec);
    if (ec) return false;
    // Unlike the root, the path need not exist in full.
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    // Compares whole path components, so root "/data/a" does not contain "/data/ab/x", as a plain
    // string prefix test would claim. The root itself does not count as inside.
    auto [rootEnd, at] =
        std::mismatch(resolvedRoot.begin(), resolvedRoot.end(), resolved.begin(), resolved.end());
    return rootEnd == resolvedRoot.end() && at != resolved.end();
}

bool isRegularFileInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    return !root.empty() && insideRoot(path, root) && fs::is_regular_file(path, ec);
}

std::string percentEncode(std::string_view text, bool keepSlashes) {
    std::string out;
    // Works byte by byte: a space becomes "%20", and a two-byte UTF-8 character becomes two
    // escapes.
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
    // Only the wanted name is lowered, so this relies on the stored names being lower-case
    // already.
    const std::string wanted = lowerCase(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return {};
}

std::shared_ptr<HttpOperation> sendHttp(HttpClient& client, HttpRequest request) {
    auto operation = std::make_shared<HttpOperation>();
    // The callback holds no ownership, so a dropped operation is freed at once and its late reply
    // finds nothing to fill.
    std::weak_ptr<HttpOperation> weak = operation;
    operation->id_ = client.send(std::move(request), [weak](const HttpResponse& response) {
        if (auto op = weak.lock()) op->response_ = response;
    });
    return operation;
}

}  // namespace engine
