#include "engine/store/file_sync.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine {

void syncDataFiles() {
#ifdef __EMSCRIPTEN__
    // clang-format off
    EM_ASM({
        if (Module.syncDataFiles) Module.syncDataFiles();
    });
    // clang-format on
#endif
}

}  // namespace engine
