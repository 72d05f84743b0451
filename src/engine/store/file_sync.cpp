#include "engine/store/file_sync.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine {

void syncDataFiles() {
#ifdef __EMSCRIPTEN__
    EM_ASM({
        if (Module.syncDataFiles) Module.syncDataFiles();
    });
#endif
}

}  // namespace engine
