/*
 * Checks whether an open SQLite connection reads a sound database, and renames an unusable file
 * and its side files out of the way. A caller probes first, closes a rejected connection, and only
 * then moves the file, because the probe leaves checkpointing on close switched off unless the
 * check passes. Results come back as an enum value or an error text, and nothing is logged here.
 */
#include "engine/store/sqlite_file.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>
#include <ctime>

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

bool isNotADatabase(int resultCode) {
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = resultCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return text.data();
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// A name beside `path` that neither it nor any of its companions would overwrite.
fs::path unusedAsideName(const fs::path& path) {
    const fs::path base = withSuffix(path, ".corrupt-" + timestamp());
    auto taken = [](const fs::path& candidate) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link with this name also counts as
        // taken.
        if (fs::exists(fs::symlink_status(candidate, ec))) return true;
        for (std::string_view suffix : kCompanionSuffixes)
            if (fs::exists(fs::symlink_status(withSuffix(candidate, suffix), ec))) return true;
        return false;
    };
    fs::path candidate = base;
    // Each try extends `base`, not the previous candidate, so the names run base, base-2, base-3.
    for (int n = 2; taken(candidate); ++n)
        candidate = withSuffix(base, "-" + std::to_string(n));
    return candidate;
}

}  // namespace

DatabaseProbe probeDatabase(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr);
    if (rc != SQLITE_OK)
        return isNotADatabase(rc) ? DatabaseProbe::NotADatabase : DatabaseProbe::Failed;
    rc = sqlite3_step(raw);
    // quick_check yields the single row "ok" for a sound file and otherwise rows describing the
    // damage, so the first row decides.
    const bool ok =
        rc == SQLITE_ROW &&
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))) == "ok";
    sqlite3_finalize(raw);
    if (ok) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return DatabaseProbe::Readable;
    }
    return rc == SQLITE_ROW || isNotADatabase(rc) ? DatabaseProbe::NotADatabase
                                                  : DatabaseProbe::Failed;
}

std::string moveDatabaseAside(const fs::path& path, std::string_view what, std::string_view problem,
                              fs::path& aside) {
    aside = unusedAsideName(path);
    std::error_code ec;
    // The database goes first: if this rename fails, the companions have not been touched and
    // still lie beside it.
    fs::rename(path, aside, ec);
    if (ec)
        return fmt::format("{} {} {} and could not be moved to {}: {}; left it in place", what,
                           path.string(), problem, aside.string(), ec.message());
    for (std::string_view suffix : kCompanionSuffixes) {
        const fs::path companion = withSuffix(path, suffix);
        if (!fs::exists(fs::symlink_status(companion, ec))) continue;
        fs::rename(companion, withSuffix(aside, suffix), ec);
        if (ec)
            return fmt::format("{} {} {}; moved it to {} but could not move {}: {}", what,
                               path.string(), problem, aside.string(), companion.string(),
                               ec.message());
    }
    return {};
}

}  // namespace engine
