#pragma once

#include <SDL.h>

#include <cstdlib>

// SDL's offscreen driver gives real GL without a display.
inline void useOffscreenVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
#ifdef BLASTLINE_SANITIZED
    // llvmpipe's JIT deadlocks against the slow unwinder the sanitizer build asks for (both take
    // libgcc's frame lock), so sanitizer builds draw with softpipe. The GL driver stays loaded
    // to the end, so what Mesa keeps for the process still counts as reachable, not leaked.
    setenv("GALLIUM_DRIVER", "softpipe", 0);
    static const bool pinned =
        SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)pinned;
#endif
}
