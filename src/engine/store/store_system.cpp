#include "engine/store/store_system.h"

#include "engine/core/log.h"

#include <cstdlib>

namespace engine {

bool StoreSystem::open(std::string& error) {
    if (store_) return true;
    auto opened = KeyValueStore::open(dataDir_);
    if (!opened.store) {
        error = "saved progress unavailable: " + opened.error;
        return false;
    }
    store_ = std::move(opened.store);
    return true;
}

KeyValueStore& StoreSystem::store() {
    std::string error;
    if (!open(error)) {
        // Without a store progress cannot be kept; refusing to run beats silently losing it.
        Log::error(error);
        std::abort();
    }
    return *store_;
}

}  // namespace engine
