#pragma once

// Pieces every HttpClient back end shares.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

std::string lowerCase(std::string_view text);

// file:///absolute/path or file://localhost/absolute/path, percent-escapes decoded. False with
// `error` for anything else.
bool filePathOf(std::string_view url, std::filesystem::path& path, std::string& error);

// The temporary file a download into `target` streams into before it is renamed into place (a
// name removeUnfinishedDownloads() recognises).
std::filesystem::path temporaryPathFor(const std::filesystem::path& target, uint64_t requestId);

// `path` lies inside `root` once both are resolved (links, "..", "."); false when either cannot be.
bool insideRoot(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace engine
