#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"

#include <cstdlib>

namespace engine {

bool Engine::openStore(std::string& error) {
    if (store_) return true;
    auto opened = KeyValueStore::open(options_.dataDir);
    if (!opened.store) {
        error = "saved progress unavailable: " + opened.error;
        return false;
    }
    store_ = std::move(opened.store);
    return true;
}

KeyValueStore& Engine::store() {
    std::string error;
    if (!openStore(error)) {
        // Without a store progress cannot be kept; refusing to run beats silently losing it.
        Log::error(error);
        std::abort();
    }
    return *store_;
}

}  // namespace engine
