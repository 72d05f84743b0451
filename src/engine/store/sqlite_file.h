#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

// What reading a whole SQLite file through once found: a text file or garbage bytes show up
// here rather than at some later write.
enum class DatabaseProbe {
    Readable,
    NotADatabase,  // damaged or not SQLite at all: to be moved aside
    Failed,        // could not be read now (locked, no access): left alone
};

// Probes `db` with a quick check. Until the file is known to be readable, closing the
// connection neither checkpoints into it nor deletes its log, which would change what gets
// moved aside.
DatabaseProbe probeDatabase(sqlite3* db);

// Moves the database file `path` and its companions (-wal, -shm, -journal) to one name beside
// it that nothing would overwrite (`NAME.corrupt-<timestamp>`), set in `aside`. `what` names the
// file in messages ("progress store"), `problem` says what is wrong with it ("is not a readable
// database"). Returns the error text if any of them could not be moved; nothing is deleted.
std::string moveDatabaseAside(const std::filesystem::path& path, std::string_view what,
                              std::string_view problem, std::filesystem::path& aside);

}  // namespace engine
