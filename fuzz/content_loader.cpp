// Object files as the content loader reads them: the input is one file of a content directory
// whose other files are the shipped content, so its templates, assets and references resolve.

#include "engine/content/content.h"
#include "engine/core/engine.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Fixture {
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "blastline-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        for (const auto& entry : fs::directory_iterator(BLASTLINE_DEFAULT_CONTENT))
            fs::create_directory_symlink(entry.path(), dir / entry.path().filename());
        fs::create_directories(dir / "fuzz");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    engine::Engine engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    std::ofstream(fixture.dir / "fuzz" / "input.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    engine::ContentLibrary content(fixture.engine.world(), fixture.dir);
    std::vector<std::string> problems;
    content.loadTemplate("fuzz/input.json", problems);
    return 0;
}
