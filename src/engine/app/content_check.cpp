#include "engine/app/content_check.h"

#include "engine/core/log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Lower-case hex of `minLength` to `maxLength` digits.
bool isHex(const std::string& text, size_t minLength, size_t maxLength) {
    return text.size() >= minLength && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr size_t kSha256Hex = 64;
// A GNU build id is 8 to 64 bytes (md5, sha1, uuid or a hash the linker is given).
constexpr size_t kLongestBuildIdHex = 128;

}  // namespace

std::optional<ContentVersion> ContentVersion::current(const fs::path& contentDir,
                                                      std::string& why) {
    ContentVersion version;
    version.build = buildIdentity();
    if (version.build.empty()) {
        why = "this build carries no build id";
        return std::nullopt;
    }
    std::optional<std::string> digest = digestDirectory(contentDir, why);
    if (!digest) return std::nullopt;
    version.content = std::move(*digest);
    return version;
}

fs::path ContentCheckRecord::file(const fs::path& dataDir) {
    return dataDir / "content_check.json";
}

std::optional<ContentVersion> ContentCheckRecord::read(const fs::path& dataDir, std::string& why) {
    const fs::path path = file(dataDir);
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) {
        why.clear();
        return std::nullopt;
    }
    // What write() leaves is a short line; anything that is not (a folder, a huge file, a file
    // that cannot be read) is damaged.
    std::string text;
    bool readable = false;
    if (fs::is_regular_file(path, ec))
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[1024];
            const size_t n = std::fread(buffer, 1, sizeof buffer, in);
            readable = !std::ferror(in) && n < sizeof buffer;
            text.assign(buffer, n);
            std::fclose(in);
        }
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    const auto field = [&record](const char* key) {
        const auto it = record.is_object() ? record.find(key) : record.end();
        return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    ContentVersion version{field("build"), field("content")};
    // Exactly what write() leaves, or it is not trusted.
    if (!readable || !record.is_object() || record.size() != 2 ||
        !isHex(version.build, 2, kLongestBuildIdHex) ||
        !isHex(version.content, kSha256Hex, kSha256Hex)) {
        why = fmt::format("the record {} is damaged", path.string());
        return std::nullopt;
    }
    return version;
}

bool ContentCheckRecord::write(const fs::path& dataDir, const ContentVersion& version,
                               std::string& error) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    const fs::path path = file(dataDir);
    // Launches on the same directory at once each write their own.
    const fs::path temp = fs::path(path) += fmt::format(".{}.tmp", getpid());
    const std::string text =
        nlohmann::json{{"build", version.build}, {"content", version.content}}.dump() + "\n";
    bool written = false;
    if (std::FILE* out = std::fopen(temp.c_str(), "wb")) {
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // Not synced: a record a power cut empties reads as damaged, which means a full check.
        written = std::fclose(out) == 0 && written;
        if (!written)
            error = fmt::format("cannot write {}: {}", temp.string(), std::strerror(errno));
    } else {
        error = fmt::format("cannot write {}: {}", temp.string(), std::strerror(errno));
    }
    if (written) {
        fs::rename(temp, path, ec);
        if (!ec) return true;
        error = fmt::format("cannot write {}: {}", path.string(), ec.message());
    }
    fs::remove(temp, ec);
    return false;
}

ContentCheck checkContentOnce(ContentLibrary& content, const fs::path& dataDir) {
    ContentCheck check;
    std::string why;
    // Taken before the check reads anything: a file changed while it runs then differs from
    // the record, and the next launch checks it.
    check.version = ContentVersion::current(content.contentDir(), why);
    if (check.version) {
        const std::optional<ContentVersion> recorded = ContentCheckRecord::read(dataDir, why);
        if (recorded && *recorded == *check.version) {
            check.passed = check.skipped = true;
            logf("content check skipped: content and build unchanged since it last passed");
            return check;
        }
        if (recorded)
            why = recorded->build != check.version->build ? "a new build" : "the content changed";
    }
    // A first launch says nothing: it checks as every launch used to.
    if (!why.empty()) logf("content checked in full: {}", why);
    ContentLibrary::ValidationReport report = content.validateAll();
    check.filesChecked = report.filesChecked;
    check.problems = std::move(report.problems);
    check.passed = check.problems.empty();
    if (check.passed && check.version) {
        std::string error;
        if (!ContentCheckRecord::write(dataDir, *check.version, error))
            logf("content check not recorded ({}); the next launch checks in full again", error);
    }
    return check;
}

}  // namespace engine
