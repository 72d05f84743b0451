/*
 * Computes the two halves of a ContentVersion: the build id, read from the program's own ELF image
 * in memory, and a SHA-256 over a directory tree. Both raw results pass through hex, whose
 * lower-case output is the form ContentCheckRecord::read accepts. The build id is found once per
 * process and kept, while the digest is computed afresh at each call. digestDirectory first lists
 * and sorts the files, then streams them one by one into a single hash.
 */
#include "engine/app/content_check.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string hex(const unsigned char* bytes, size_t count) {
    std::string text;
    text.reserve(count * 2);
    // Two digits per byte with the leading zero kept: 0x0a 0xff becomes "0aff", and a 32-byte
    // SHA-256 becomes 64 digits.
    for (size_t i = 0; i < count; ++i)
        text += fmt::format("{:02x}", bytes[i]);
    return text;
}

// The build id note of the first object dl_iterate_phdr reports: the program itself.
int findBuildId(dl_phdr_info* info, size_t, void* out) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        // Names and descriptions are padded to the segment's alignment (4, or 8 on some links).
        const size_t align = segment.p_align >= 8 ? 8 : 4;
        // Rounds up to a multiple of align: with 4, a length of 5 becomes 8 and 20 stays 20.
        const auto pad = [align](size_t n) { return (n + align - 1) / align * align; };
        // p_vaddr is the address the file was linked for; dlpi_addr adds the offset at which it
        // was actually loaded.
        const char* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* end = at + segment.p_memsz;
        while (size_t(end - at) >= sizeof(ElfW(Nhdr))) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const char* name = at + sizeof(ElfW(Nhdr));
            const char* description = name + pad(note->n_namesz);
            if (description > end || size_t(end - description) < note->n_descsz) break;
            // The name length of 4 counts the terminator, so the comparison covers "GNU" and its
            // zero byte. Other notes in the segment are stepped over.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0 && note->n_descsz > 0) {
                *static_cast<std::string*>(out) =
                    hex(reinterpret_cast<const unsigned char*>(description), note->n_descsz);
                return 1;
            }
            at = description + pad(note->n_descsz);
        }
    }
    // A nonzero result stops dl_iterate_phdr here too. Going on would reach the shared libraries
    // and could take one of their ids for the program's.
    return 1;
}

}  // namespace

std::string buildIdentity() {
    // Initialised on the first call only. An empty result is kept as well, and
    // ContentVersion::current then reports that there is no build id.
    static const std::string identity = [] {
        std::string found;
        dl_iterate_phdr(findBuildId, &found);
        return found;
    }();
    return identity;
}

std::optional<std::string> digestDirectory(const fs::path& dir, std::string& error) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    // Folders linked in are read as the loader reads them; a link loop ends the walk.
    constexpr int kDeepestFolder = 32;
    for (auto it = fs::recursive_directory_iterator(
             dir, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Entries directly in dir have depth 0, so depth 32 is still accepted and an entry at 33
        // fails the whole digest.
        if (it.depth() > kDeepestFolder) {
            error = fmt::format("{}: folders nested too deep (a link loop?)", it->path().string());
            return std::nullopt;
        }
        if (it->is_regular_file(ec))
            files.emplace_back(it->path().lexically_relative(dir).generic_string(), it->path());
    }
    if (ec) {
        error = fmt::format("cannot list {}: {}", dir.string(), ec.message());
        return std::nullopt;
    }
    // Directory iteration has no defined order; sorting by relative name makes the same tree give
    // the same digest each time. Because the names are relative, moving the tree does not change
    // it.
    std::sort(files.begin(), files.end());

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(),
                                                                       EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) {
        error = "SHA-256 is not available";
        return std::nullopt;
    }
    // Files pass through this 64 KiB buffer in pieces, so memory use does not grow with file size.
    std::vector<char> buffer(1 << 16);
    for (const auto& [name, path] : files) {
        const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
            std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file) {
            error = fmt::format("cannot read {}: {}", name, std::strerror(errno));
            return std::nullopt;
        }
        // The name with its terminator and the byte count ahead of the bytes: two files can
        // never read as one, nor a name as content.
        const uint64_t size = fs::file_size(path, ec);
        std::array<unsigned char, 8> sizeBytes{};
        // Lowest byte first whatever the machine's byte order: a size of 258 is hashed as 2, 1 and
        // six zeros.
        for (size_t i = 0; i < sizeBytes.size(); ++i)
            sizeBytes[i] = static_cast<unsigned char>(size >> (8 * i));
        EVP_DigestUpdate(hash.get(), name.c_str(), name.size() + 1);
        EVP_DigestUpdate(hash.get(), sizeBytes.data(), sizeBytes.size());
        while (const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get()))
            EVP_DigestUpdate(hash.get(), buffer.data(), n);
        // fread returns 0 both at the end and on an error, so ferror has to tell them apart. ec
        // still holds the outcome of file_size; if that failed, the size already hashed is
        // meaningless and the digest is given up.
        if (std::ferror(file.get()) || ec) {
            error = fmt::format("cannot read {}: {}", name,
                                ec ? ec.message() : std::string(std::strerror(errno)));
            return std::nullopt;
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest.data(), &length) != 1) {
        error = "SHA-256 failed";
        return std::nullopt;
    }
    // length is the number of bytes SHA-256 produced, not the size of the array, which has room
    // for the longest digest the library offers.
    return hex(digest.data(), length);
}

}  // namespace engine
