#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Commits in the write-ahead log of the store in `dataDir` so far: frames whose header gives the
// database size after a commit (bytes 4-7 of the frame header), counted while the salts match
// the log's header. A group of writes that is one commit adds one.
inline int storeCommitsIn(const std::filesystem::path& dataDir) {
    std::ifstream in(dataDir / "progress.db-wal", std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
    };
    if (bytes.size() < 32) return 0;
    const size_t pageSize = word(8);
    int commits = 0;
    for (size_t at = 32; at + 24 + pageSize <= bytes.size(); at += 24 + pageSize) {
        if (word(at + 8) != word(16) || word(at + 12) != word(20)) break;
        commits += word(at + 4) != 0;
    }
    return commits;
}
