#pragma once

#include "engine/core/engine.h"
#include "engine/net/http_client.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

struct PlatformOptions {
    // Non-empty: replace the service settings' installations and config bases, or the
    // analytics base.
    std::string configUrl;
    std::string analyticsUrl;
    // Builds the HTTP client; empty: the platform's own (createHttpClient()).
    std::function<std::unique_ptr<HttpClient>()> makeHttpClient;
};

// Installs the platform's parts into `engine`, ahead of every other system: the saved-progress
// store (StoreSystem) in its data directory, the HTTP client, and the remote configuration and
// analytics over it (PlatformServicesSystem, from the content's service settings). The store and
// the services open on first use.
void installPlatform(Engine& engine, const PlatformOptions& options = {});

}  // namespace engine
