// Paints the game's textures procedurally and writes them as RGBA PNG files.
//
//   make_textures [OUTPUT_DIR]   (default: content/textures)
//
// Every texture uses fixed seeds, so running the tool again writes the same bytes.

#include "engine/image/image_io.h"
#include "texture_synth.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [OUTPUT_DIR]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argc == 2 ? argv[1] : "content/textures";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_textures: cannot create %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const engine::SynthTexture& texture : engine::synthGameTextures()) {
        const auto file = dir / (texture.name + ".png");
        std::string error;
        if (!engine::writePng(file, texture.image, error)) {
            std::fprintf(stderr, "make_textures: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return 0;
}
