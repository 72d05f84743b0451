/*
 * Keeps integers and texts in one SQLite table and holds writes back in memory while another
 * program has the write lock. Opening takes the directory lock, connects, probes the file, checks
 * the table's layout, sets it up and prepares the statements, in that order. A setter writes into
 * an open transaction, beginning one if needed, and a save commits it; if the begin is busy, the
 * value joins a queue that later saves replay. Reads ask the queue first, then the database.
 * SQLite's autocommit flag is the record of whether a transaction is open.
 */
#include "engine/store/store.h"

#include "engine/core/log.h"
#include "engine/store/file_sync.h"
#include "engine/store/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileName = "progress.db";
constexpr std::string_view kLockFileName = "progress.db.lock";

// Resets a cached statement and drops its bindings when the current use of it ends, so the
// text bound without copying is never referenced afterwards.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    // Resetting also ends the read of a select left standing on its row, which would otherwise
    // keep its snapshot of the database open.
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* statement_;
};

// SQLITE_STATIC makes SQLite keep the pointer, so `text` must live until the bindings are cleared.
// upsert has its own StatementUse for that; lookUp relies on the one in getInt or getString.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL.
    sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                      static_cast<int>(text.size()), SQLITE_STATIC);
}

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The text is fetched before its byte count, so the count is that of the converted UTF-8 text.
// Taking the length from SQLite keeps embedded zero bytes; a NULL column becomes an empty string.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// Empty when the kv table is one the store can use (or absent, to be made); else what is wrong
// with it. A later version may add columns: they are left alone as long as a row written with
// only a key and a value is valid (they may be null or have a default). Any other layout would
// fail every statement the store prepares.
std::string schemaProblem(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "SELECT type FROM sqlite_schema WHERE lower(name) = 'kv'", -1, &raw,
                       nullptr);
    std::string kind;
    if (sqlite3_step(raw) == SQLITE_ROW) kind = columnText(raw, 0);
    sqlite3_finalize(raw);
    if (kind.empty()) return {};
    if (kind != "table") return fmt::format("has a {} named kv where its table should be", kind);

    // cid, name, type, notnull, dflt_value, pk
    sqlite3_prepare_v2(db, "PRAGMA table_info(kv)", -1, &raw, nullptr);
    std::vector<std::string> columns;
    bool key = false, value = false, usable = true;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const std::string name = columnText(raw, 1), type = columnText(raw, 2);
        // A NULL dflt_value means no default was declared. `note TEXT NOT NULL` is therefore
        // required and rejects the table, while `note TEXT NOT NULL DEFAULT ''` can be left out of
        // an insert and passes.
        const bool required =
            sqlite3_column_int(raw, 3) != 0 && sqlite3_column_type(raw, 4) == SQLITE_NULL;
        // pk is the column's position within the primary key, counted from 1, so each part of a
        // composite key is nonzero. Such a key is rejected because the upsert's ON CONFLICT(key)
        // needs `key` to be unique alone.
        const bool primary = sqlite3_column_int(raw, 5) != 0;
        columns.push_back(fmt::format("{}{}{}{}", name, type.empty() ? "" : " " + type,
                                      required ? " NOT NULL" : "", primary ? " PRIMARY KEY" : ""));
        // `value` must have no declared type: a TEXT column would turn the integer 3 into the text
        // '3' on storing, and the two kinds could no longer be told apart.
        if (equalsIgnoringCase(name, "key"))
            key = equalsIgnoringCase(type, "TEXT") && primary;
        else if (equalsIgnoringCase(name, "value"))
            value = type.empty() && !primary;
        else
            usable = usable && !primary && !required;
    }
    sqlite3_finalize(raw);
    if (key && value && usable) return {};
    return fmt::format(
        "has a kv table of columns ({}) instead of (key TEXT PRIMARY KEY, value, and columns "
        "that may be left empty)",
        fmt::join(columns, ", "));
}

}  // namespace

// The data directory's lock file, held with flock while any store of this process has the
// directory open; flock would also refuse a second open file of this same process.
struct KeyValueStore::DirectoryLock {
    // Stays -1 when the directory is not writable and the store opens without a lock.
    int fd = -1;
    ~DirectoryLock() {
        // Closing the descriptor releases the flock. The lock file stays on disk, which does no
        // harm: only the flock counts, not the file's existence.
        if (fd >= 0) ::close(fd);
    }

    static std::shared_ptr<DirectoryLock> take(const fs::path& dataDir, std::string& error) {
        // Weak pointers let the lock go with the last store that shares it; the expired entry left
        // here is then replaced by the next take.
        static std::map<fs::path, std::weak_ptr<DirectoryLock>> held;
        std::error_code ec;
        // Different spellings of one directory, such as `data` and `saves/../data`, must give the
        // same key. Otherwise the second open would run into this process's own flock and blame
        // another copy.
        const fs::path key = fs::weakly_canonical(dataDir, ec);
        if (auto existing = held[key].lock()) return existing;

        const fs::path path = dataDir / kLockFileName;
        // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, and
        // with it the lock, past the store's end.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Where no lock file can be made, no copy can write the store either; opening goes on
        // unlocked to report what it finds there.
        if (fd < 0 && (errno == EACCES || errno == EROFS)) return std::make_shared<DirectoryLock>();
        if (fd < 0) {
            error = fmt::format("cannot open the progress store's lock file {}: {}", path.string(),
                                std::strerror(errno));
            return nullptr;
        }
        // The descriptor has an owner before flock is tried, so the failure return below closes
        // it.
        auto lock = std::make_shared<DirectoryLock>();
        lock->fd = fd;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK
                        ? fmt::format(
                              "the data directory {} is in use by another running copy of the "
                              "game (it holds {}); each copy needs a data directory of its own",
                              dataDir.string(), path.string())
                        : fmt::format("cannot lock {}: {}", path.string(), std::strerror(errno));
            return nullptr;
        }
        // Registered only once the flock is held, so a failed attempt cannot be found and shared
        // later.
        held[key] = lock;
        return lock;
    }
};

// from_chars takes a leading minus but no plus, so one plus is stripped first. "+7" gives 7; "+-7"
// keeps its plus and is refused, where stripping would have let it read as -7. "12a" stops before
// the end and "2147483648" is out of range, so both give none.
std::optional<int32_t> integerFromStoredText(std::string_view text) {
    std::string_view digits = text;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, status] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || status != std::errc() || stop != end) return std::nullopt;
    return value;
}

// close_v2 tolerates statements that are not finalised yet: the connection then closes with the
// last of them.
void KeyValueStore::ConnectionCloser::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void KeyValueStore::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

KeyValueStore::OpenResult KeyValueStore::open(const fs::path& dataDir) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec)
        return {nullptr, fmt::format("cannot create the progress store directory {}: {}",
                                     dataDir.string(), ec.message())};
    const fs::path path = dataDir / kFileName;

    std::string error;
    // Taken before progress.db is touched, since startFresh may rename the file and that must not
    // happen under another copy that has it open.
    std::shared_ptr<DirectoryLock> lock = DirectoryLock::take(dataDir, error);
    if (!lock) return {nullptr, error};

    auto connect = [&]() -> Connection {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite usually hands back a handle even when opening fails, and it must still be closed,
        // so it gets its owner before the result is looked at. Without a handle the message comes
        // from the result code alone.
        Connection db(raw);
        if (rc != SQLITE_OK) {
            error = fmt::format("cannot open the progress store {}: {}", path.string(),
                                raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
            return nullptr;
        }
        // Results may now carry detail above the low byte, so code that compares them with a
        // primary code has to mask them first, as lastStepWasBusy does.
        sqlite3_extended_result_codes(db.get(), 1);
        // Another process holding the file briefly should not read as a failure.
        sqlite3_busy_timeout(db.get(), 2000);
        return db;
    };
    auto probeFailure = [&](sqlite3* db) {
        return fmt::format("cannot read the progress store {}: {}", path.string(),
                           sqlite3_errmsg(db));
    };
    // WAL with synchronous=FULL: a commit appends to the log and syncs it once, while a
    // rollback journal syncs the journal and then the database on every commit. The game
    // flushes after each single write, so the one sync matters; both keep every commit through
    // a killed process or a power cut. Closing checkpoints the log back into progress.db.
    // Where WAL is unavailable SQLite keeps the rollback journal, which is just as safe.
    auto setUp = [&](sqlite3* db) {
        // IF NOT EXISTS leaves an existing table as it is, whatever its columns, so the layout has
        // to be checked before this runs.
        const char* setup =
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value);";
        if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        error = fmt::format("cannot set up the progress store {}: {}", path.string(),
                            sqlite3_errmsg(db));
        return false;
    };
    // Moves the file aside and opens a fresh one in its place.
    auto startFresh = [&](Connection& db, std::string_view problem) {
        // The connection must be closed before the rename, or it would go on using the moved file.
        // After a failed probe this close leaves the log where it is, to be moved along with the
        // database.
        db.reset();
        fs::path aside;
        error = moveDatabaseAside(path, "progress store", problem, aside);
        if (!error.empty()) return false;
        logErrorf("progress store {} {}; moved it to {} and started a fresh store", path.string(),
                  problem, aside.string());
        db = connect();
        if (!db) return false;
        // The new file gets the same probe as the first one, so `db` is handed back only when it
        // is known to be readable.
        if (probeDatabase(db.get()) == DatabaseProbe::Readable) return true;
        error = probeFailure(db.get());
        return false;
    };

    Connection db = connect();
    if (!db) return {nullptr, error};
    const DatabaseProbe found = probeDatabase(db.get());
    if (found == DatabaseProbe::Failed) return {nullptr, probeFailure(db.get())};
    if (found == DatabaseProbe::NotADatabase && !startFresh(db, "is not a readable database"))
        return {nullptr, error};
    // After a fresh start above, the new database has no kv table, so this finds no problem and
    // the file is not moved a second time.
    if (const std::string problem = schemaProblem(db.get());
        !problem.empty() && !startFresh(db, problem))
        return {nullptr, error};
    // Comes after both checks because switching to WAL writes to the file, and a rejected file
    // should be moved aside unaltered by it.
    if (!setUp(db.get())) return {nullptr, error};

    // Opening may wait a while for another program; a write in play may not.
    sqlite3_busy_timeout(db.get(), kBusyWaitMilliseconds);
    // The constructor is private, so make_unique cannot reach it. If preparing fails, the
    // destructor runs with nothing waiting and no transaction open, so its flush steps none of the
    // possibly missing statements.
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(std::move(lock), std::move(db), path));
    if (!store->prepareStatements(error)) return {nullptr, error};
    return {std::move(store), {}};
}

KeyValueStore::KeyValueStore(std::shared_ptr<DirectoryLock> lock, Connection db, fs::path path)
    : lock_(std::move(lock)), db_(std::move(db)), path_(std::move(path)) {}

KeyValueStore::~KeyValueStore() {
    // Closing is the last chance for writes waiting on another program's lock.
    if (hasWaitingWrites() || !sqlite3_get_autocommit(db_.get()))
        sqlite3_busy_timeout(db_.get(), kClosingWaitMilliseconds);
    // Any WriteGroup must be destroyed before the store: flush commits nothing while one is open,
    // and the group's destructor uses the store.
    flush();
    if (hasWaitingWrites() || !sqlite3_get_autocommit(db_.get())) {
        // Only queued writes still have their keys. Once save has moved them into the transaction
        // the queue is empty, so a commit that stays busy is reported as "the last changes".
        std::string keys;
        for (const auto& [key, value] : waiting_)
            keys += fmt::format("{}\"{}\"", keys.empty() ? "" : ", ", key);
        logErrorf(
            "progress store {}: closed while another program still holds its write lock; "
            "not saved: {}{}",
            path_.string(), waitingEraseAll_ ? "erasing all keys, " : "",
            keys.empty() ? "the last changes" : keys);
    }
}

// Needs the kv table to exist, because SQLite resolves table and column names when it prepares.
bool KeyValueStore::prepareStatements(std::string& error) {
    // The upsert changes only `value` in an existing row, so extra columns of a later layout keep
    // their contents, which replacing the whole row would lose. BEGIN IMMEDIATE asks for the write
    // lock at once, so a busy store shows at the begin, before any write of the group has been
    // made.
    const std::array<std::pair<Statement*, const char*>, 6> statements = {{
        {&select_, "SELECT value FROM kv WHERE key = ?1"},
        {&upsert_,
         "INSERT INTO kv(key, value) VALUES(?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&deleteAll_, "DELETE FROM kv"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    }};
    for (const auto& [statement, sql] : statements) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            error = fmt::format("cannot use the progress store {} (\"{}\"): {}", path_.string(),
                                sql, sqlite3_errmsg(db_.get()));
            return false;
        }
        statement->reset(raw);
    }
    return true;
}

int32_t KeyValueStore::getInt(std::string_view key, int32_t defaultValue) {
    // A queued value is newer than the row in the file and goes through the same conversion rules.
    // A null `value` means a queued erase removed the key, so the file must not be asked.
    if (const Value* value = nullptr; waitingValue(key, value)) {
        if (!value) return defaultValue;
        if (const int32_t* number = std::get_if<int32_t>(value)) return *number;
        if (const auto number = integerFromStoredText(std::get<std::string>(*value)))
            return *number;
        logErrorf(
            "progress store {}: key \"{}\" holds the text \"{}\", which does not read as a "
            "32-bit integer; using {}",
            path_.string(), key, std::get<std::string>(*value), defaultValue);
        return defaultValue;
    }
    // Declared before the lookup so that each return below resets the select, but only after
    // reportUnreadable has read the current row.
    StatementUse use(select_.get());
    if (!lookUp(key)) return defaultValue;
    sqlite3_stmt* row = select_.get();
    switch (sqlite3_column_type(row, 0)) {
        case SQLITE_INTEGER: {
            const int64_t value = sqlite3_column_int64(row, 0);
            // SQLite integers have 64 bits. A stored 3000000000 does not fit and is reported below
            // instead of being cut to a wrong number.
            if (value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(value);
            break;
        }
        case SQLITE_TEXT:
            if (const auto value = integerFromStoredText(columnText(row, 0))) return *value;
            break;
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(row, 0);
            // 3.0 reads as 3, while 3.5 fails the trunc test. An infinity equals its own trunc and
            // is stopped by the range test, which also has to come before the cast because casting
            // an out-of-range double is undefined.
            if (value == std::trunc(value) && value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(value);
            break;
        }
        default:
            break;
    }
    reportUnreadable(key, "a 32-bit integer", std::to_string(defaultValue));
    return defaultValue;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view defaultValue) {
    if (const Value* value = nullptr; waitingValue(key, value)) {
        if (!value) return std::string(defaultValue);
        if (const int32_t* number = std::get_if<int32_t>(value)) return std::to_string(*number);
        return std::get<std::string>(*value);
    }
    StatementUse use(select_.get());
    if (!lookUp(key)) return std::string(defaultValue);
    sqlite3_stmt* row = select_.get();
    // An integer converts at its full 64 bits, so 3000000000 reads as text here although getInt
    // refuses it. A real number is reported even when it is whole, unlike in getInt.
    switch (sqlite3_column_type(row, 0)) {
        case SQLITE_TEXT:
            return columnText(row, 0);
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(row, 0));
        default:
            reportUnreadable(key, "text", fmt::format("\"{}\"", defaultValue));
            return std::string(defaultValue);
    }
}

// Reads the row the select stands on, so it may only be called after lookUp returned true and
// before the caller's StatementUse ends.
void KeyValueStore::reportUnreadable(std::string_view key, std::string_view wanted,
                                     std::string_view defaultText) {
    sqlite3_stmt* row = select_.get();
    std::string held;
    switch (sqlite3_column_type(row, 0)) {
        case SQLITE_INTEGER:
            held = std::to_string(sqlite3_column_int64(row, 0));
            break;
        case SQLITE_FLOAT:
            held = fmt::format("the real number {}", sqlite3_column_double(row, 0));
            break;
        case SQLITE_TEXT: {
            constexpr size_t kShown = 40;
            const std::string text = columnText(row, 0);
            // Keeps a long value from flooding the log: 40 bytes are shown whole, 41 are cut to
            // the first 40 and marked with dots.
            held = text.size() > kShown ? fmt::format("the text \"{}...\"", text.substr(0, kShown))
                                        : fmt::format("the text \"{}\"", text);
            break;
        }
        case SQLITE_BLOB:
            held = fmt::format("a blob of {} bytes", sqlite3_column_bytes(row, 0));
            break;
        default:
            held = "NULL";
    }
    logErrorf("progress store {}: key \"{}\" holds {}, which does not read as {}; using {}",
              path_.string(), key, held, wanted, defaultText);
}

void KeyValueStore::setInt(std::string_view key, int32_t value) {
    write(key, Value(value));
}

void KeyValueStore::setString(std::string_view key, std::string_view value) {
    write(key, Value(std::string(value)));
}

void KeyValueStore::flush() {
    // With a group open the writes stay in the transaction or the queue; the last group's
    // destructor calls flush again with the count at 0.
    if (openGroups_ == 0) save("flush");
}

void KeyValueStore::eraseAll() {
    if (!hasWaitingWrites()) {
        // The delete joins a transaction that is already open, so earlier unflushed writes are
        // erased with the rest. Saving goes through save, not flush, and so does not look at
        // openGroups_.
        if (beginIfNeeded()) {
            if (!run(deleteAll_.get())) {
                discardPending("erasing all keys");
                return;
            }
            save("erasing all keys");
            return;
        }
        if (!lastStepWasBusy()) {
            discardPending("erasing all keys");
            return;
        }
        reportBusy("erasing all keys");
    }
    // Queued writes made before the erase would be deleted by it anyway, so they are dropped. With
    // a=1 queued, then eraseAll, then b=2, the next save runs the delete and then writes only b.
    waiting_.clear();
    waitingEraseAll_ = true;
    save("erasing all keys");
}

bool KeyValueStore::waitingValue(std::string_view key, const Value*& value) const {
    if (!hasWaitingWrites()) return false;
    if (auto it = waiting_.find(key); it != waiting_.end()) {
        value = &it->second;
        return true;
    }
    // The key itself is not queued. With an erase waiting it counts as gone; without one the
    // result is false and the caller reads the file.
    value = nullptr;
    return waitingEraseAll_;
}

bool KeyValueStore::save(std::string_view operation) {
    if (hasWaitingWrites()) {
        // A busy begin leaves the queue whole for the next try; any other failure gives it up.
        if (!beginIfNeeded()) {
            if (lastStepWasBusy()) {
                reportBusy(operation);
                return false;
            }
            discardPending(operation);
            return false;
        }
        // The erase runs before the queued writes, which were all made after it. The first failing
        // step ends the loop, and discardPending then rolls back what was applied.
        bool applied = !waitingEraseAll_ || run(deleteAll_.get());
        for (auto it = waiting_.begin(); applied && it != waiting_.end(); ++it)
            applied = upsert(it->first, it->second);
        // In the transaction now: from here they are pending like any other write.
        waiting_.clear();
        waitingEraseAll_ = false;
        if (!applied) {
            discardPending(operation);
            return false;
        }
    }
    // False when nothing was written since the last commit, so an idle flush neither steps COMMIT
    // nor syncs files.
    const bool committing = !sqlite3_get_autocommit(db_.get());
    if (committing && !run(commit_.get())) {
        // A busy commit leaves the transaction open, to be committed by the next flush.
        if (lastStepWasBusy() && !sqlite3_get_autocommit(db_.get())) {
            reportBusy(operation);
            return false;
        }
        discardPending(operation);
        return false;
    }
    // Getting here means nothing waits any longer; clearing the flag lets a later wait be reported
    // again.
    if (busyReported_) {
        busyReported_ = false;
        logf("progress store {}: saved the writes that waited for the write lock", path_.string());
    }
    if (committing) syncDataFiles();
    return true;
}

bool KeyValueStore::lastStepWasBusy() const {
    // The low byte covers the extended forms too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff
    // gives 5, SQLITE_BUSY. lastResult_ is replaced by each run, so ask right after the step that
    // failed.
    return (lastResult_ & 0xff) == SQLITE_BUSY;
}

void KeyValueStore::reportBusy(std::string_view operation) {
    if (busyReported_) return;
    busyReported_ = true;
    logErrorf(
        "progress store {}: {} found the store busy (another program holds its write lock); the "
        "writes wait and are saved once it is free",
        path_.string(), operation);
}

bool KeyValueStore::lookUp(std::string_view key) {
    bindText(select_.get(), 1, key);
    // Stepped directly, not through run, whose reset would lose the row before the caller reads
    // it. A failed read is logged and then looks like a missing key, so the caller returns its
    // default.
    const int rc = sqlite3_step(select_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE)
        logErrorf("progress store {}: reading key \"{}\" failed: {}", path_.string(), key,
                  sqlite3_errmsg(db_.get()));
    return false;
}

void KeyValueStore::write(std::string_view key, const Value& value) {
    // Between calls, queued writes and an open transaction never exist together: the queue starts
    // only when a begin was busy, and save empties it once a begin succeeds. While the queue
    // exists, new writes must join it, or an older queued value would later overwrite a newer one.
    if (!hasWaitingWrites()) {
        if (beginIfNeeded()) {
            // A failed upsert gives up the whole transaction, including earlier writes that
            // succeeded, so no part of a group can be committed without the rest.
            if (!upsert(key, value)) discardPending(fmt::format("writing key \"{}\"", key));
            return;
        }
        if (!lastStepWasBusy()) {
            discardPending(fmt::format("writing key \"{}\"", key));
            return;
        }
        reportBusy(fmt::format("writing key \"{}\"", key));
    }
    // Only the newest value per key is kept. When the queue already exists, no lock is tried here,
    // so a series of setters does not wait for it again each time; the next save does.
    waiting_.insert_or_assign(std::string(key), value);
}

bool KeyValueStore::upsert(std::string_view key, const Value& value) {
    // The bound text points into `key` and `value`, which the caller keeps alive until this use
    // ends; in save they are entries of waiting_, cleared only after the loop.
    StatementUse use(upsert_.get());
    bindText(upsert_.get(), 1, key);
    if (const int32_t* number = std::get_if<int32_t>(&value))
        sqlite3_bind_int(upsert_.get(), 2, *number);
    else
        bindText(upsert_.get(), 2, std::get<std::string>(value));
    return run(upsert_.get());
}

bool KeyValueStore::beginIfNeeded() {
    // Autocommit is off exactly while a transaction is open, so the first write begins one and
    // later writes join it.
    return !sqlite3_get_autocommit(db_.get()) || run(begin_.get());
}

void KeyValueStore::discardPending(std::string_view operation) {
    // Copied before the rollback, which would replace the connection's message with its own
    // result.
    const std::string reason = sqlite3_errmsg(db_.get());
    // SQLite may already have rolled the transaction back itself (for example on disk full).
    if (!sqlite3_get_autocommit(db_.get())) run(rollback_.get());
    // The queue goes as well, so reads fall back to what the file holds.
    waiting_.clear();
    waitingEraseAll_ = false;
    busyReported_ = false;
    logErrorf("progress store {}: {} failed: {}; unflushed changes were discarded", path_.string(),
              operation, reason);
}

bool KeyValueStore::run(sqlite3_stmt* statement) {
    // The result is kept before the reset, which makes the statement ready for its next use. Only
    // SQLITE_DONE counts as success, so this suits statements that return no rows, not the select.
    lastResult_ = sqlite3_step(statement);
    sqlite3_reset(statement);
    return lastResult_ == SQLITE_DONE;
}

}  // namespace engine
