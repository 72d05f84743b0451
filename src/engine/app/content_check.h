#pragma once

#include "engine/content/content.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// What the full content check's answer depends on: the program that ran it (its rules, its
// loaders) and every byte of the content it read.
struct ContentVersion {
    std::string build;    // the program's build identity (see buildIdentity())
    std::string content;  // SHA-256 of every file under the content directory, path and bytes

    bool operator==(const ContentVersion&) const = default;

    // Of this program and the files under `contentDir` now. Nothing, with `why`, when the
    // program has no build identity or a file cannot be read.
    static std::optional<ContentVersion> current(const std::filesystem::path& contentDir,
                                                 std::string& why);
};

// The GNU build id of the running program in hex (the linker's hash of everything linked into
// it), or empty when it carries none (the browser build).
std::string buildIdentity();

// SHA-256, in hex, of every regular file under `dir` in the order of their relative paths:
// each one's path, its size and its bytes, so a file added, removed, renamed or changed in any
// byte changes it. Nothing, with `error`, when a file cannot be read.
std::optional<std::string> digestDirectory(const std::filesystem::path& dir, std::string& error);

// The record in a data directory of the content version whose full check last passed.
class ContentCheckRecord {
  public:
    static std::filesystem::path file(const std::filesystem::path& dataDir);
    // The recorded version. Nothing when there is none (`why` empty) or it is damaged (`why`
    // says so): anything but what write() leaves is damaged.
    static std::optional<ContentVersion> read(const std::filesystem::path& dataDir,
                                              std::string& why);
    // Written beside and renamed into place, so a kill or a full disk leaves the old record or
    // none, never half of one. False with `error` when the data directory takes no file.
    static bool write(const std::filesystem::path& dataDir, const ContentVersion& version,
                      std::string& error);
};

struct ContentCheck {
    bool passed = false;
    bool skipped = false;  // the data directory's record matched: no file was loaded
    size_t filesChecked = 0;
    std::vector<std::string> problems;      // "FILE: JSONPATH: reason", as validateAll gives them
    std::optional<ContentVersion> version;  // what was checked; nothing when it is unknown
};

// The content check of a launch. The full check (ContentLibrary::validateAll) is a large part
// of a short run, and its answer changes only with the content or the program, so it runs only
// when the data directory holds no record of a passed check of this very version: a changed
// file, a new build or a missing or damaged record means a full check, and one that passes is
// recorded. A data directory that takes no record (read-only, full) costs the next launch a
// full check, nothing more. Logs which of the two it did.
ContentCheck checkContentOnce(ContentLibrary& content, const std::filesystem::path& dataDir);

}  // namespace engine
