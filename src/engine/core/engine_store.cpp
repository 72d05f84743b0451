#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"

#include <cstdlib>

namespace engine {

KeyValueStore& Engine::store() {
    if (!store_) {
        auto opened = KeyValueStore::open(options_.dataDir);
        if (!opened.store) {
            // Without a store progress cannot be kept; refusing to run beats silently losing it.
            Log::error(fmt::format("saved progress unavailable: {}", opened.error));
            std::abort();
        }
        store_ = std::move(opened.store);
    }
    return *store_;
}

}  // namespace engine
