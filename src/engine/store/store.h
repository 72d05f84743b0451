#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Reading rule for an integer stored as text ("3", as another tool may have written it): its
// number when the whole text is a decimal 32-bit integer (optional sign, no spaces), else none.
std::optional<int32_t> integerFromStoredText(std::string_view text);

// The saved-progress store: integer and text values by key, in the SQLite file
// `dataDir/progress.db`, table kv(key TEXT PRIMARY KEY, value). A value stored with the other
// type reads as that type where it converts exactly (an integer as its decimal text, decimal text
// as its integer); any other value reads as the caller's default with an error line naming the
// key, so a value that cannot be read is never overwritten unnoticed.
//
// Writes collect in one open transaction that flush() commits durably; reads see them at once.
// While a WriteGroup is open, flush() commits nothing, so the writes of one result (a level's
// end, a purchase) land together or not at all when the last group closes. A process killed at
// any moment keeps every flushed write. Destroying the store commits what is pending. Failures
// go to the error log naming the key or operation; no call throws, and a failed write or flush
// discards the unflushed changes so the store again matches the file.
//
// Another program holding the file's write lock (a sqlite3 shell in a transaction, a backup) is
// no failure: writes then wait in memory, reads see them, and every flush tries again (waiting
// at most kBusyWaitMilliseconds, so the game does not stall); they are written, together, once
// the lock is free. An error line says when writes start waiting, an info line when they are
// saved. Destroying the store waits longer for the lock, and names the keys it could not save.
//
// One process at a time uses a data directory: the store holds an advisory lock on
// `dataDir/progress.db.lock` while it is open, and opening fails with a clear error while
// another process holds it (stores of one process share it). Main thread only.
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

    // Commits every pending write durably, unless a WriteGroup is open.
    void flush();

    // Defers every flush of the store until the last open group is destroyed, which then
    // flushes. Groups nest.
    class WriteGroup {
      public:
        explicit WriteGroup(KeyValueStore& store) : store_(store) { ++store_.openGroups_; }
        ~WriteGroup() {
            if (--store_.openGroups_ == 0) store_.flush();
        }
        WriteGroup(const WriteGroup&) = delete;
        WriteGroup& operator=(const WriteGroup&) = delete;

      private:
        KeyValueStore& store_;
    };
    // Removes every key, committed durably together with anything pending.
    void eraseAll();

    const std::filesystem::path& path() const { return path_; }

    // How long one write or flush waits for another program's write lock before its writes
    // wait in memory; and how long closing the store waits before giving them up.
    static constexpr int kBusyWaitMilliseconds = 100;
    static constexpr int kClosingWaitMilliseconds = 5000;

  private:
    using Value = std::variant<int32_t, std::string>;

    struct ConnectionCloser {
        void operator()(sqlite3* db) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

    struct DirectoryLock;
    KeyValueStore(std::shared_ptr<DirectoryLock> lock, Connection db, std::filesystem::path path);
    bool prepareStatements(std::string& error);

    // Steps the select for `key`; true when the key has a row, its value in column 0.
    bool lookUp(std::string_view key);
    // True when writes waiting for the lock decide what `key` reads as: then `value` is the
    // waiting value, or null when a waiting eraseAll removed the key.
    bool waitingValue(std::string_view key, const Value*& value) const;
    void write(std::string_view key, const Value& value);
    // Runs the upsert of `key` and `value` in the open transaction.
    bool upsert(std::string_view key, const Value& value);
    bool beginIfNeeded();
    // Commits what is pending and saves the writes waiting for the lock; false when the lock
    // was busy (everything stays pending) or a step failed (everything pending is discarded).
    bool save(std::string_view operation);
    bool hasWaitingWrites() const { return !waiting_.empty() || waitingEraseAll_; }
    bool lastStepWasBusy() const;
    // Logs, once until they are saved, that writes wait for another program's lock.
    void reportBusy(std::string_view operation);
    // Logs the failed operation and rolls back whatever is pending.
    void discardPending(std::string_view operation);
    bool run(sqlite3_stmt* statement);
    // Logs that the value of `key` cannot be read as `wanted` and will read as the default.
    void reportUnreadable(std::string_view key, std::string_view wanted,
                          std::string_view defaultText);

    // The lock outlives the connection, so no other process opens the file before it closes.
    std::shared_ptr<DirectoryLock> lock_;
    Connection db_;  // closed after every statement is finalised
    std::filesystem::path path_;
    int openGroups_ = 0;
    // Writes made while another program held the write lock, newest value by key; a waiting
    // eraseAll goes before them.
    std::map<std::string, Value, std::less<>> waiting_;
    bool waitingEraseAll_ = false;
    bool busyReported_ = false;
    int lastResult_ = 0;  // of the last statement run
    Statement select_;
    Statement upsert_;
    Statement deleteAll_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
};

}  // namespace engine
