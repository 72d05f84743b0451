/*
 * Adds three systems to an engine in a fixed order: the store, the HTTP client, then the platform
 * services, which get the engine's directories and the caller's base URLs.
 */
#include "engine/app/platform.h"

#include "engine/app/app_identity.h"
#include "engine/net/http_client.h"
#include "engine/services/platform_services_system.h"
#include "engine/store/store_system.h"

namespace engine {

void installPlatform(Engine& engine, const PlatformOptions& options) {
    engine.addSystem(std::make_unique<StoreSystem>(engine.options().dataDir));
    // The factory is tested first because calling an empty std::function throws
    // std::bad_function_call.
    std::unique_ptr<HttpClient> http =
        options.makeHttpClient ? options.makeHttpClient() : createHttpClient();
    engine.addSystem(std::move(http));
    PlatformServicesOptions services;
    services.contentDir = engine.contentDir();
    services.dataDir = engine.options().dataDir;
    services.applicationId = std::string(kApplicationIdentifier);
    services.configUrl = options.configUrl;
    services.analyticsUrl = options.analyticsUrl;
#ifdef __EMSCRIPTEN__
    services.webStreamOnly = true;  // a page is a web stream's client, never an app's
#endif
    // The options are moved in last, once each field has been filled.
    engine.addSystem(std::make_unique<PlatformServicesSystem>(std::move(services)));
}

}  // namespace engine
