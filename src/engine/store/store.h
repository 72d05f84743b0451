#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The saved-progress store: integer and text values by key, in the SQLite file
// `dataDir/progress.db`, table kv(key TEXT PRIMARY KEY, value). The storage class of `value`
// tells the two kinds apart, so a key written as text never reads as an integer and the other
// way round; such a read gives the caller's default.
//
// Writes collect in one open transaction that flush() commits durably; reads see them at once.
// A process killed at any moment keeps every flushed write. Destroying the store commits what
// is pending. Failures go to the error log naming the key or operation; no call throws, and a
// failed write or flush discards the unflushed changes so the store again matches the file.
// Main thread only.
class KeyValueStore {
  public:
    struct OpenResult {
        std::unique_ptr<KeyValueStore> store;  // null when the store could not be opened
        std::string error;                     // why, when `store` is null
    };

    // Opens or creates the store, creating `dataDir` with its parents. A file that is not a
    // readable database is moved aside to `progress.db.corrupt-<timestamp>` (with its companion
    // files), an error line names both paths, and a fresh store is started; if it cannot be
    // moved, nothing is overwritten and the result carries the error.
    static OpenResult open(const std::filesystem::path& dataDir);

    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    int32_t getInt(std::string_view key, int32_t defaultValue);
    std::string getString(std::string_view key, std::string_view defaultValue);
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);

    // Commits every pending write durably.
    void flush();
    // Removes every key, committed durably together with anything pending.
    void eraseAll();

    const std::filesystem::path& path() const { return path_; }

  private:
    struct ConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    KeyValueStore(Connection db, std::filesystem::path path);
    bool prepareStatements(std::string& error);

    // Steps the select for `key`; true when the key has a row, its value in column 0.
    bool lookUp(std::string_view key);
    void write(std::string_view key);
    bool beginIfNeeded();
    bool commitIfPending();
    // Logs the failed operation and rolls back whatever is pending.
    void discardPending(std::string_view operation);
    bool run(sqlite3_stmt* statement);

    Connection db_;  // first member: closed after every statement is finalised
    std::filesystem::path path_;
    Statement select_;
    Statement upsert_;
    Statement deleteAll_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
};

}  // namespace engine
