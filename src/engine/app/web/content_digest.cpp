#include "engine/app/content_check.h"

namespace engine {

// A WebAssembly module carries no build id, so the browser build keeps no record of its checks
// and checks its content in full at every start.
std::string buildIdentity() {
    return {};
}

std::optional<std::string> digestDirectory(const std::filesystem::path&, std::string& error) {
    error = "the browser build digests no files";
    return std::nullopt;
}

}  // namespace engine
