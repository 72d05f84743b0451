#pragma once

// For targets whose reader takes a file: the input written to one scratch file per process.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline std::filesystem::path writeInput(const uint8_t* data, size_t size,
                                        const std::string& extension) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("blastline-fuzz-" + std::to_string(getpid()) + extension);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return file;
}

}  // namespace fuzz
