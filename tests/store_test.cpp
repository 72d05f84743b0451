/*
 * Tests the SQLite-backed key-value store both through its own interface and from outside, by
 * reading its file with the sqlite3 tool or a separate connection and by comparing the lines it
 * logs. The fixture gives each test a temporary root, opens stores in a nested data directory and
 * captures the log. Writes are first pending, then reach the file on a flush, at the end of a
 * write group or on closing, and many tests check the same values at several of these stages.
 * Situations that need a kill, a second process, an ordinary user or a full disk run in a forked
 * child, which reports through a pipe.
 */
#include "engine/store/store.h"
#include "engine/core/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Replaces any earlier content. Binary mode keeps the bytes exact, which the later comparisons
// with moved or untouched files depend on.
void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Output of the sqlite3 command-line tool run on `db`.
std::string sqliteCli(const fs::path& db, std::string_view sql) {
    // The path and the query are each wrapped in single quotes for the shell, so neither may
    // contain one. Columns come back joined by '|', one row per line.
    const std::string command = fmt::format("sqlite3 -separator '|' '{}' '{}'", db.string(), sql);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string output;
    std::array<char, 256> chunk;
    // fread returns 0 at the end of the output, which ends the loop. Appending by count keeps
    // bytes after a NUL.
    while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), n);
    pclose(pipe);
    return output;
}

// Runs `sql` on `db` through a connection of its own, as another tool would.
void execSql(const fs::path& db, const char* sql) {
    sqlite3* raw = nullptr;
    // A failed ASSERT returns from this helper only, not from the test that called it, and needs
    // the function to return void.
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

// Opens the file with a connection of its own, as the next run of the game would.
std::string integrityCheck(const fs::path& db) {
    sqlite3* raw = nullptr;
    std::string result = "cannot open";
    // Without SQLITE_OPEN_CREATE a missing file gives "cannot open"; with it, SQLite would create
    // an empty database that passes the check.
    if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr);
        // The first row is "ok" for a sound database and otherwise the first problem found. The
        // text belongs to the statement, so it is copied into result before the statement is
        // finalized.
        result = sqlite3_step(statement) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                     : sqlite3_errmsg(raw);
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a connection even when opening fails, so the close stands outside
    // the branch; closing a null one does nothing.
    sqlite3_close(raw);
    return result;
}

// Everything a forked child writes to its end of a pipe, read until the child closes it.
std::string readAll(int fd) {
    std::string text;
    std::array<char, 256> chunk;
    ssize_t n;
    // read returns 0 only when no process holds the write end any more. The parent must therefore
    // close its own copy before calling this, or the loop would wait forever.
    while ((n = read(fd, chunk.data(), chunk.size())) > 0)
        text.append(chunk.data(), n);
    return text;
}

// "progress.db.corrupt-YYYYmmdd-HHMMSS", possibly followed by "-N"; not a companion file.
bool isAsideName(std::string_view name) {
    constexpr std::string_view prefix = "progress.db.corrupt-";
    auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c); });
    };
    // The stamp is 15 characters: 8 digits, a dash and 6 digits. A rest of "-1" passes, while
    // "-wal" fails because its letters are not digits, and a lone "-" fails because digits()
    // refuses empty text.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 15) return false;
    const std::string_view stamp = name.substr(prefix.size(), 15);
    const std::string_view rest = name.substr(prefix.size() + 15);
    return digits(stamp.substr(0, 8)) && stamp[8] == '-' && digits(stamp.substr(9)) &&
           (rest.empty() || (rest[0] == '-' && digits(rest.substr(1))));
}

class KeyValueStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::addSink(log_); }
    void TearDown() override {
        Log::removeSink(log_);
        std::error_code ec;
        // One test takes away write permission on this directory, which would keep its files from
        // being deleted afterwards. The error code absorbs the failure when a test never created
        // the directory.
        fs::permissions(dataDir(), fs::perms::owner_all, ec);
    }

    // Nested, so opening has to create the parents.
    fs::path dataDir() const { return root_.path() / "saves" / "blastline"; }
    fs::path dbPath() const { return dataDir() / "progress.db"; }

    std::unique_ptr<KeyValueStore> openStore() {
        auto opened = KeyValueStore::open(dataDir());
        // EXPECT is used because ASSERT cannot return from a function with a result. On failure
        // the caller gets a null pointer, hence the ASSERT_TRUE(store) after most calls.
        EXPECT_TRUE(opened.store) << opened.error;
        return std::move(opened.store);
    }

    // Leaves out lines of other levels, so a test can demand an exact list of errors while the
    // store also logs notices, such as the one for writes saved after a wait.
    std::vector<std::string> errorLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : log_->entries())
            if (entry.level == LogLevel::Error) lines.push_back(entry.text);
        return lines;
    }

    TempDir root_;
    std::shared_ptr<CaptureSink> log_ = std::make_shared<CaptureSink>();
};

TEST_F(KeyValueStoreTest, FreshStoreGivesDefaults) {
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->path(), dbPath());
    EXPECT_TRUE(fs::exists(dbPath()));
    // The default is chosen by the caller at each read, and a missing key is an ordinary case: the
    // log must still be empty at the end.
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 0);
    EXPECT_EQ(store->getInt("SelectedBomb", 1), 1);
    EXPECT_EQ(store->getString("UnlockedBombs", "1"), "1");
    EXPECT_EQ(store->getString("LastSessionTime", "0"), "0");
    EXPECT_TRUE(log_->entries().empty());
}

// A value of the other type reads as that type where it converts exactly (as another tool might
// have written "3" for a counter); otherwise the default, with an error line naming the key.
TEST_F(KeyValueStoreTest, IntegersAndTextReadAsEachOtherWhereTheyConvertExactly) {
    // No case stores -99 or "default", so getting one of them back can only mean that the read
    // fell back.
    constexpr int32_t kIntDefault = -99;
    const std::string kTextDefault = "default";
    struct Case {
        std::string key;
        std::function<void(KeyValueStore&, const std::string&)> write;
        int32_t asInt;
        std::string asText;
    };
    // These helpers return closures that run later, so they capture their values by copy.
    auto setInt = [](int32_t v) {
        return [v](KeyValueStore& s, const std::string& k) { s.setInt(k, v); };
    };
    auto setText = [](std::string v) {
        return [v](KeyValueStore& s, const std::string& k) { s.setString(k, v); };
    };
    // Runs two writes on the same key, to show that the last one decides both the value and its
    // type.
    auto both = [](auto first, auto second) {
        return [first, second](KeyValueStore& s, const std::string& k) {
            first(s, k);
            second(s, k);
        };
    };
    // The limits of int32_t must pass and 2147483648, one above the maximum, must not. "+8" reads
    // as 8, yet its text keeps the sign, so reading does not rewrite what is stored.
    const std::vector<Case> cases = {
        {"int", setInt(5), 5, "5"},
        {"zero int", setInt(0), 0, "0"},
        {"min int", setInt(std::numeric_limits<int32_t>::min()),
         std::numeric_limits<int32_t>::min(), "-2147483648"},
        {"max int", setInt(std::numeric_limits<int32_t>::max()),
         std::numeric_limits<int32_t>::max(), "2147483647"},
        {"digits as text", setText("5"), 5, "5"},
        {"signed digits as text", setText("-12"), -12, "-12"},
        {"plus-signed digits as text", setText("+8"), 8, "+8"},
        {"int then int", both(setInt(1), setInt(2)), 2, "2"},
        {"text then int", both(setText("7"), setInt(3)), 3, "3"},
        // These do not read as integers.
        {"empty text", setText(""), kIntDefault, ""},
        {"int then text", both(setInt(7), setText("seven")), kIntDefault, "seven"},
        {"spaced digits", setText(" 4"), kIntDefault, " 4"},
        {"beyond 32 bits", setText("2147483648"), kIntDefault, "2147483648"},
        {"two signs", setText("+-5"), kIntDefault, "+-5"},
    };
    // Must list the failing cases in the order they have in `cases`, since the error lines are
    // matched by position. Each gives one line, from getInt alone, as its text still reads
    // normally.
    const std::vector<std::string> unreadable = {"empty text", "int then text", "spaced digits",
                                                 "beyond 32 bits", "two signs"};
    auto expectAll = [&](KeyValueStore& store, const char* phase) {
        // Drops what earlier phases logged, so the count below covers only the reads of this
        // phase.
        log_->clear();
        for (const auto& c : cases) {
            EXPECT_EQ(store.getInt(c.key, kIntDefault), c.asInt) << c.key << ", " << phase;
            EXPECT_EQ(store.getString(c.key, kTextDefault), c.asText) << c.key << ", " << phase;
        }
        const std::vector<std::string> errors = errorLines();
        ASSERT_EQ(errors.size(), unreadable.size()) << phase;
        for (size_t i = 0; i < errors.size(); ++i) {
            EXPECT_TRUE(errors[i].starts_with(fmt::format("progress store {}: key \"{}\" holds ",
                                                          dbPath().string(), unreadable[i])))
                << errors[i];
            EXPECT_TRUE(errors[i].ends_with("which does not read as a 32-bit integer; using -99"))
                << errors[i];
        }
    };

    auto store = openStore();
    ASSERT_TRUE(store);
    for (const auto& c : cases)
        c.write(*store, c.key);
    expectAll(*store, "pending");
    store->flush();
    expectAll(*store, "flushed");
    // The old store has to be closed first: a plain assignment would open the new one before
    // destroying the old.
    store.reset();
    store = openStore();
    ASSERT_TRUE(store);
    expectAll(*store, "reopened");
}

// Values of the store's own types are the game's; others (written by another tool) read as the
// default with an error line saying what the key holds.
TEST_F(KeyValueStoreTest, ValuesOfOtherTypesReadAsTheDefaultAndAreReported) {
    // The temporary store is destroyed at the end of this statement, which commits the write and
    // leaves a file with a kv table for the insert below.
    openStore()->setInt("seed", 0);
    execSql(dbPath(),
            "insert into kv values ('real', 2.5), ('whole real', 3.0), ('blob', x'0102'), "
            "('null', NULL), ('wide', 5000000000)");
    auto store = openStore();
    ASSERT_TRUE(store);
    log_->clear();
    // 3.0 converts to an integer without loss and is accepted silently, unlike 2.5 further down.
    EXPECT_EQ(store->getInt("whole real", -1), 3);
    EXPECT_TRUE(errorLines().empty());
    const std::pair<std::string, std::string> cases[] = {
        {"real", "holds the real number 2.5"},
        {"blob", "holds a blob of 2 bytes"},
        {"null", "holds NULL"},
        {"wide", "holds 5000000000"},
    };
    for (const auto& [key, held] : cases) {
        SCOPED_TRACE(key);
        log_->clear();
        EXPECT_EQ(store->getInt(key, -1), -1);
        // The wide integer fails only the 32-bit limit, so the text default and its second error
        // line are checked just for the other three.
        if (key != "wide") {
            EXPECT_EQ(store->getString(key, "none"), "none");
        }
        const std::vector<std::string> errors = errorLines();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], fmt::format("progress store {}: key \"{}\" {}, which does not read "
                                         "as a 32-bit integer; using -1",
                                         dbPath().string(), key, held));
        if (key == "wide") continue;
        EXPECT_EQ(errors.at(1), fmt::format("progress store {}: key \"{}\" {}, which does not "
                                            "read as text; using \"none\"",
                                            dbPath().string(), key, held));
    }
}

// The writes of a group reach the file together when the last group closes; until then a
// process killed keeps none of them.
TEST_F(KeyValueStoreTest, GroupedWritesAreFlushedTogetherWhenTheLastGroupCloses) {
    auto store = openStore();
    ASSERT_TRUE(store);
    store->setInt("Theme1_CurrentLevel", 1);
    store->setInt("PlayerCoins", 10);
    store->flush();
    const std::string query = "select key, value from kv order by key";
    const std::string before = "PlayerCoins|10\nTheme1_CurrentLevel|1\n";
    {
        KeyValueStore::WriteGroup outer(*store);
        store->setInt("Theme1_CurrentLevel", 2);
        // A flush inside a group is held back. If it went through, the level would reach the file
        // without the coins that belong to it.
        store->flush();
        {
            KeyValueStore::WriteGroup inner(*store);
            store->setInt("PlayerCoins", 40);
            store->flush();
        }
        EXPECT_EQ(store->getInt("PlayerCoins", 0), 40);  // reads see pending writes
        // The inner group has closed by now, but the outer one is still open, so another process
        // must see the old values.
        EXPECT_EQ(sqliteCli(dbPath(), query), before);
    }
    // Nothing calls flush after the groups; closing the outer one is what writes both values.
    EXPECT_EQ(sqliteCli(dbPath(), query), "PlayerCoins|40\nTheme1_CurrentLevel|2\n");
}

// Another program's connection in a write transaction, as a sqlite3 shell after BEGIN would be.
class WriteLockHolder {
  public:
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. Other connections can still read the store's file.
    explicit WriteLockHolder(const fs::path& db) {
        EXPECT_EQ(sqlite3_open(db.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    ~WriteLockHolder() { release(); }
    // Clears the pointer, so the destructor does nothing after an explicit release. The rollback
    // leaves the file as it was.
    void release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    sqlite3* db_ = nullptr;
};

TEST_F(KeyValueStoreTest, WritesWaitForAnotherProgramsWriteLockAndAreSavedTogether) {
    auto store = openStore();
    ASSERT_TRUE(store);
    store->setInt("PlayerCoins", 10);
    store->flush();
    const std::string query = "select key, value from kv order by key";
    WriteLockHolder holder(dbPath());
    {
        // A level's end while the lock is held; later writes and flushes wait behind it.
        KeyValueStore::WriteGroup levelEnd(*store);
        store->setInt("Theme1_CurrentLevel", 2);
        store->setInt("PlayerCoins", 25);
    }
    store->setString("Selected", "canyon");
    store->setInt("PlayerCoins", 30);
    store->flush();
    // Reads through the store give the waiting values, although the file still holds only the
    // first 10 coins.
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 30);
    EXPECT_EQ(store->getInt("Theme1_CurrentLevel", 0), 2);
    EXPECT_EQ(store->getString("Selected", ""), "canyon");
    EXPECT_EQ(sqliteCli(dbPath(), query), "PlayerCoins|10\n");
    // One line covers the whole wait and names the key whose write met the lock first; the writes
    // and flushes that follow add no more.
    const std::vector<std::string> busy = {fmt::format(
        "progress store {}: writing key \"Theme1_CurrentLevel\" found the store busy (another "
        "program holds its write lock); the writes wait and are saved once it is free",
        dbPath().string())};
    EXPECT_EQ(errorLines(), busy);

    holder.release();
    // The flush after the release saves everything that waited. PlayerCoins was set to 25 and then
    // 30, and only the last value may remain.
    store->flush();
    EXPECT_EQ(sqliteCli(dbPath(), query),
              "PlayerCoins|30\nSelected|canyon\nTheme1_CurrentLevel|2\n");
    EXPECT_TRUE(log_->contains(fmt::format(
        "progress store {}: saved the writes that waited for the write lock", dbPath().string())));
    EXPECT_EQ(errorLines(), busy);

    // Erasing waits the same way, and hides every key until it is saved.
    WriteLockHolder again(dbPath());
    store->eraseAll();
    store->setInt("PlayerCoins", 5);
    // The file still holds 2 for this key, so the default 1 shows that the waiting erase already
    // counts for reads.
    EXPECT_EQ(store->getInt("Theme1_CurrentLevel", 1), 1);
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 5);
    again.release();
    store->flush();
    // The erase and the later write must be saved in the order they were made; the other way
    // round, the 5 would be lost too.
    EXPECT_EQ(sqliteCli(dbPath(), query), "PlayerCoins|5\n");
    EXPECT_EQ(integrityCheck(dbPath()), "ok");
}

TEST_F(KeyValueStoreTest, ClosingWhileTheLockIsStillHeldNamesTheWritesNotSaved) {
    auto store = openStore();
    ASSERT_TRUE(store);
    WriteLockHolder holder(dbPath());
    store->setInt("PlayerCoins", 40);
    store->setInt("Theme1_CurrentLevel", 3);
    // The store is closed while the holder still has the lock, which leaves its two writes no way
    // into the file.
    store.reset();
    // The first line is the one about the busy store, from the first write; the second must name
    // each key that was lost.
    ASSERT_EQ(errorLines().size(), 2u);
    EXPECT_EQ(errorLines()[1],
              fmt::format("progress store {}: closed while another program still holds its write "
                          "lock; not saved: \"PlayerCoins\", \"Theme1_CurrentLevel\"",
                          dbPath().string()));
}

TEST_F(KeyValueStoreTest, KeysAndValuesStayLiteral) {
    // Each text serves as a key and as part of a value. The one with a NUL needs its length of 10
    // given, since the literal would otherwise end after "nul"; the last one is an empty key.
    const std::vector<std::string> texts = {
        "x'); DROP TABLE kv; --",
        "' OR 1=1 --",
        "\"double\" and 'single' quotes",
        "?1 :name @p $v %s {}",
        "line\nbreak\ttab",
        std::string("nul\0inside", 10),
        "ünïcødé ✓",
        "",
    };
    auto store = openStore();
    ASSERT_TRUE(store);
    for (const auto& text : texts)
        store->setString(text, "value of " + text);
    // A default string_view has a null data pointer, which SQLite would bind as NULL. It has to be
    // stored as empty text, so that reading gives "" and not the default.
    store->setString("null view", std::string_view{});
    store->flush();
    store.reset();

    store = openStore();
    ASSERT_TRUE(store);
    for (const auto& text : texts)
        EXPECT_EQ(store->getString(text, "absent"), "value of " + text);
    EXPECT_EQ(store->getString("null view", "absent"), "");
    // The first key begins with x followed by a quote; finding nothing under plain "x" shows that
    // it was not cut there.
    EXPECT_EQ(store->getString("x", "absent"), "absent");
    // Eight texts and the null view make 9 rows, so no two keys were merged and the table was not
    // dropped.
    EXPECT_EQ(sqliteCli(dbPath(), "select count(*) from kv"),
              fmt::format("{}\n", texts.size() + 1));
}

TEST_F(KeyValueStoreTest, SqliteToolSeesFlushedKeysWithTheirTypes) {
    auto store = openStore();
    ASSERT_TRUE(store);
    store->setInt("PlayerCoins", 120);
    store->setString("UnlockedBombs", "1 2");
    store->flush();
    store->setInt("SelectedBomb", 2);  // pending: another process must not see it yet

    // typeof shows how a value is really stored, which the store's own reads would hide because
    // they convert between integers and text.
    const std::string query = "select key, typeof(value), value from kv order by key";
    EXPECT_EQ(sqliteCli(dbPath(), query), "PlayerCoins|integer|120\nUnlockedBombs|text|1 2\n");
    store.reset();  // closing commits what was pending
    EXPECT_EQ(sqliteCli(dbPath(), query),
              "PlayerCoins|integer|120\nSelectedBomb|integer|2\nUnlockedBombs|text|1 2\n");
}

TEST_F(KeyValueStoreTest, FlushedWritesSurviveSigkill) {
    int next = 0;
    // Each round kills the writer at a different moment, on the file the last round left.
    for (int round = 0; round < 4; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            auto opened = KeyValueStore::open(dataDir());
            if (!opened.store) _exit(2);
            // The child got its copy of `next` at the fork and continues the numbering from there.
            // The upper bound only keeps it from running forever if no kill arrives.
            for (int i = next; i < next + 1'000'000; ++i) {
                opened.store->setInt(fmt::format("k{}", i), i * 7);
                opened.store->setString(fmt::format("s{}", i), fmt::format("value {}", i));
                opened.store->flush();
                // The number is sent only after flush has returned, so each number the parent
                // reads stands for two writes that must survive.
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
                opened.store->setInt("pending", i);  // often caught unflushed by the kill
            }
            _exit(4);
        }
        // With the parent's copy of the write end closed, the draining loop below ends once the
        // child is dead.
        close(fds[1]);
        int reported = -1;
        // Waits for 10, 25, 40 and 55 reports in the four rounds; the pause after them grows from
        // 0 to 2100 microseconds, so the kill lands at varying points of the write cycle.
        const int waitFor = 10 + 15 * round;
        for (int seen = 0; seen < waitFor && read(fds[0], &reported, sizeof reported) ==
                                                 static_cast<ssize_t>(sizeof reported);
             ++seen) {
        }
        usleep(static_cast<useconds_t>(round * 700));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that left through one of its _exit calls was not killed by a signal, which means
        // its writing failed before the kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended early, status " << status;
        // Collects reports sent between the last counted one and the kill. Their writes were
        // flushed as well, so they must be checked too.
        for (int index; read(fds[0], &index, sizeof index) == static_cast<ssize_t>(sizeof index);)
            reported = index;
        close(fds[0]);
        // The counted reads alone bring numbers next to next + waitFor - 1, for example 0 to 9 in
        // the first round.
        ASSERT_GE(reported, next + waitFor - 1) << "round " << round;

        ASSERT_EQ(integrityCheck(dbPath()), "ok") << "round " << round;
        auto store = openStore();
        ASSERT_TRUE(store);
        // Starts from 0 each time, so data from earlier rounds must survive the later kills as
        // well.
        for (int i = 0; i <= reported; ++i) {
            ASSERT_EQ(store->getInt(fmt::format("k{}", i), -1), i * 7) << "round " << round;
            ASSERT_EQ(store->getString(fmt::format("s{}", i), ""), fmt::format("value {}", i));
        }
        next = reported + 1;
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errorLines().empty()) << errorLines().front();
}

TEST_F(KeyValueStoreTest, EraseAllGivesDefaultsDurably) {
    auto store = openStore();
    ASSERT_TRUE(store);
    store->setInt("PlayerCoins", 300);
    store->setString("UnlockedThemes", "1 2");
    store->flush();
    store->setInt("SelectedTheme", 2);  // pending writes go too
    // The erase must show in reads at once, before any flush; the second half of the test checks
    // that it also lasts across a reopening.
    store->eraseAll();
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 0);
    EXPECT_EQ(store->getString("UnlockedThemes", "1"), "1");
    EXPECT_EQ(store->getInt("SelectedTheme", 1), 1);

    store->setInt("SoundEnabled", 0);
    store->flush();
    store.reset();
    store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 0);
    EXPECT_EQ(store->getString("UnlockedThemes", "1"), "1");
    EXPECT_EQ(store->getInt("SelectedTheme", 1), 1);
    // The default of 1 differs from the stored 0, which shows that a write made after the erase is
    // kept.
    EXPECT_EQ(store->getInt("SoundEnabled", 1), 0);
}

TEST_F(KeyValueStoreTest, UnreadableFileIsMovedAsideAndAFreshStoreStarts) {
    // A real store whose table pages were overwritten.
    auto damagedDatabase = [&] {
        auto store = openStore();
        for (int i = 0; i < 300; ++i)
            store->setString(fmt::format("key{}", i), std::string(40, 'v'));
        // Closing moves the data from the write-ahead log into the main file, which is the only
        // file read and damaged below.
        store.reset();
        std::string bytes = readFile(dbPath());
        // Keeps the first 4096 bytes with the SQLite header, so the file still looks like a
        // database and the damage is met only in later pages. The 300 values of 40 characters,
        // 12000 bytes, make sure that there are such pages.
        std::fill(bytes.begin() + 4096, bytes.end(), '\x5a');
        return bytes;
    };
    std::string garbage(8192, '\0');
    // A fixed pattern, the same in every run. Its first byte is 13, so it cannot pass for the
    // "SQLite format 3" header.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);

    struct Case {
        const char* what;
        std::string bytes;
        std::string walBytes;  // a companion log left beside it, when not empty
    };
    // damagedDatabase() runs while this list is built, before the loop. The intact file it leaves
    // behind is overwritten by the first case.
    const std::vector<Case> cases = {
        {"text file", "PlayerCoins=500\nthis is not a database\n", "stale log"},
        {"garbage bytes", garbage, ""},
        {"damaged pages", damagedDatabase(), ""},
    };
    std::set<fs::path> asides;
    // All cases share one directory, so later ones also show that an earlier copy is never
    // overwritten even within the same second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dataDir());
        writeFile(dbPath(), c.bytes);
        // += appends to the file name itself, giving "progress.db-wal"; / would have added a path
        // component.
        if (!c.walBytes.empty()) writeFile(fs::path(dbPath()) += "-wal", c.walBytes);
        log_->clear();

        auto store = openStore();
        ASSERT_TRUE(store);
        std::vector<fs::path> added;
        for (const auto& entry : fs::directory_iterator(dataDir())) {
            const std::string name = entry.path().filename().string();
            // insert reports true only for a path not met in an earlier case, so `added` holds
            // just the copy made in this round.
            if (isAsideName(name) && asides.insert(entry.path()).second)
                added.push_back(entry.path());
        }
        ASSERT_EQ(added.size(), 1u);
        const fs::path aside = added.front();
        EXPECT_EQ(errorLines(),
                  std::vector<std::string>{fmt::format(
                      "progress store {} is not a readable database; moved it to {} and started "
                      "a fresh store",
                      dbPath().string(), aside.string())});
        EXPECT_EQ(readFile(aside), c.bytes);
        // The companion log has to move with its database. Left under the old name, it would lie
        // beside the fresh store as if it were its log.
        if (!c.walBytes.empty()) {
            EXPECT_EQ(readFile(fs::path(aside) += "-wal"), c.walBytes);
        }

        EXPECT_EQ(store->getInt("PlayerCoins", 0), 0);
        store->setInt("PlayerCoins", 25);
        store.reset();
        store = openStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->getInt("PlayerCoins", 0), 25);
        // Still the single line from the first opening: the fresh store is accepted when opened
        // again and not moved aside in turn.
        EXPECT_EQ(errorLines().size(), 1u);
    }
}

// A readable database whose kv is not the store's table would fail every statement: it is moved
// aside like an unreadable file, and the game starts on a fresh store.
TEST_F(KeyValueStoreTest, StoreOfAnotherLayoutIsMovedAsideAndAFreshStoreStarts) {
    // The store needs a real table, its two column names, a key that takes text and is unique by
    // itself, and no further column that an insert would have to fill. In the last case the key is
    // only half of the primary key, so one key could occur in several rows.
    const std::pair<const char*, const char*> cases[] = {
        {"create table t(a, b); create view kv as select a as key, b as value from t",
         "has a view named kv where its table should be"},
        {"create table kv(k, v)", "has a kv table of columns (k, v) instead of"},
        {"create table kv(key INTEGER PRIMARY KEY, value)",
         "has a kv table of columns (key INTEGER PRIMARY KEY, value) instead of"},
        {"create table kv(key TEXT, value)", "has a kv table of columns (key TEXT, value)"},
        {"create table kv(key TEXT PRIMARY KEY, value, extra NOT NULL)",
         "has a kv table of columns (key TEXT PRIMARY KEY, value, extra NOT NULL)"},
        {"create table kv(value, key TEXT, extra, primary key(key, extra))",
         "has a kv table of columns (value, key TEXT PRIMARY KEY, extra PRIMARY KEY)"},
    };
    for (const auto& [schema, problem] : cases) {
        SCOPED_TRACE(schema);
        // Each case starts from an empty directory, so exactly one moved file is expected at its
        // end.
        fs::remove_all(dataDir());
        fs::create_directories(dataDir());
        execSql(dbPath(), schema);
        log_->clear();
        auto store = openStore();
        ASSERT_TRUE(store);
        store->setInt("PlayerCoins", 5);
        store->flush();
        EXPECT_EQ(store->getInt("PlayerCoins", 0), 5);
        store.reset();

        const std::vector<std::string> errors = errorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(
            errors[0].starts_with(fmt::format("progress store {} {}", dbPath().string(), problem)))
            << errors[0];
        // The name of the moved file contains the time, so the message is checked in three pieces
        // around it.
        EXPECT_NE(errors[0].find("; moved it to "), std::string::npos) << errors[0];
        EXPECT_TRUE(errors[0].ends_with(" and started a fresh store")) << errors[0];
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(dataDir()))
            if (isAsideName(entry.path().filename().string())) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        // The moved file must still open as a database and contain its old kv definition, which
        // shows it was kept and not emptied.
        EXPECT_NE(sqliteCli(aside[0], "select sql from sqlite_schema").find("kv"),
                  std::string::npos);
    }
}

// A store written by a later version with further columns keeps its progress here: the store
// reads and writes the columns it knows and leaves the others alone.
TEST_F(KeyValueStoreTest, StoreWithFurtherColumnsIsUsedAsItIs) {
    fs::create_directories(dataDir());
    // `origin` is NOT NULL like the extra column refused in the test above, but its default lets
    // an insert of key and value alone succeed.
    execSql(dbPath(),
            "create table kv(key TEXT PRIMARY KEY, value, changed INTEGER, origin TEXT NOT NULL "
            "DEFAULT 'sync'); insert into kv values('PlayerCoins', 300, 17, 'cloud')");
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 300);
    store->setInt("PlayerCoins", 350);
    store->setString("SelectedBomb", "2");
    store.reset();
    EXPECT_TRUE(log_->entries().empty());
    // The changed row keeps 17 and 'cloud', so the store updates the value in place; replacing the
    // whole row would reset both. The new row gets NULL, printed as nothing, and the default
    // 'sync'.
    EXPECT_EQ(sqliteCli(dbPath(), "select key, value, changed, origin from kv order by key"),
              "PlayerCoins|350|17|cloud\nSelectedBomb|2||sync\n");
}

// Two processes on one data directory would each see the other's writes fail on SQLite's locks;
// the second is refused at once instead, and may open once the first has closed.
TEST_F(KeyValueStoreTest, ASecondProcessOnTheDataDirectoryIsRefused) {
    // `ready` carries the child's result to the parent, and `release` carries the parent's
    // permission to finish back to the child.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto opened = KeyValueStore::open(dataDir());
        const char mark = opened.store ? 'y' : 'n';
        if (write(ready[1], &mark, 1) != 1) _exit(3);
        char done;
        // Blocks until the parent writes its byte, which keeps the child's store open during the
        // parent's attempt.
        if (read(release[0], &done, 1) < 0) _exit(4);
        _exit(0);
    }
    char mark = 0;
    ASSERT_EQ(read(ready[0], &mark, 1), 1);
    ASSERT_EQ(mark, 'y');
    auto refused = KeyValueStore::open(dataDir());
    EXPECT_FALSE(refused.store);
    EXPECT_EQ(refused.error,
              fmt::format("the data directory {} is in use by another running copy of the game "
                          "(it holds {}); each copy needs a data directory of its own",
                          dataDir().string(), (dataDir() / "progress.db.lock").string()));
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // The child ends without running the store's destructor, so its hold on the directory lasts
    // until the process is gone. Waiting here makes sure of that before the next opening.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    auto store = openStore();
    EXPECT_TRUE(store);
    // A directory of its own is no problem while the other one is held.
    auto other = KeyValueStore::open(root_.path() / "other");
    EXPECT_TRUE(other.store) << other.error;
}

TEST_F(KeyValueStoreTest, FileThatCannotBeMovedAsideIsLeftUntouched) {
    const std::string bytes = "not a database, and the directory is read-only\n";
    fs::create_directories(dataDir());
    writeFile(dbPath(), bytes);
    // The execute bits let a child that is no longer the owner pass through the root to the data
    // directory.
    fs::permissions(root_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Without a write bit no entry can be created or renamed in the directory, so moving the file
    // aside has to fail, while reading it still works.
    fs::permissions(dataDir(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_exec | fs::perms::others_exec |
                                   fs::perms::others_read);

    // Root ignores the directory's permissions, so the child drops to an ordinary user.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Only root has to switch; an ordinary user is already bound by the permissions. If the
        // switch fails, the child stops, as its result would mean nothing.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        auto opened = KeyValueStore::open(dataDir());
        const std::string report = opened.store ? "opened" : opened.error;
        if (write(fds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    const std::string error = readAll(fds[0]);
    close(fds[0]);
    waitpid(child, nullptr, 0);

    // The full target name contains the time, so the comparison stops after ".corrupt-".
    EXPECT_TRUE(error.starts_with(
        fmt::format("progress store {} is not a readable database and could not be moved to {}",
                    dbPath().string(), (fs::path(dbPath()) += ".corrupt-").string())))
        << error;
    EXPECT_EQ(readFile(dbPath()), bytes);
    // Counts the entries of the directory: 1 means that only the original file is there and the
    // attempt left nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dataDir()), fs::directory_iterator()), 1);
}

TEST_F(KeyValueStoreTest, LockedStoreIsReportedNotMovedAside) {
    openStore()->setInt("PlayerCoins", 40);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &holder), SQLITE_OK);
    // In this mode the holder shuts out readers too, so the store cannot even examine the file,
    // whereas WriteLockHolder only blocks writes. A file that cannot be read for this reason must
    // not be taken for a damaged one.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    auto opened = KeyValueStore::open(dataDir());
    // The lock has to be gone before the last check, which opens the store again and must find the
    // 40 still in place.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_FALSE(opened.store);
    EXPECT_TRUE(opened.error.starts_with(
        fmt::format("cannot read the progress store {}: ", dbPath().string())))
        << opened.error;
    EXPECT_TRUE(log_->entries().empty());
    EXPECT_EQ(openStore()->getInt("PlayerCoins", 0), 40);
}

TEST_F(KeyValueStoreTest, DirectoryThatCannotBeCreatedIsReported) {
    // A regular file in the middle of the path makes creating the directory fail for any user,
    // including root, whom permissions would not stop.
    writeFile(root_.path() / "file", "a file where a directory should be");
    auto opened = KeyValueStore::open(root_.path() / "file" / "saves");
    EXPECT_FALSE(opened.store);
    EXPECT_TRUE(
        opened.error.starts_with(fmt::format("cannot create the progress store directory {}: ",
                                             (root_.path() / "file" / "saves").string())))
        << opened.error;
}

TEST_F(KeyValueStoreTest, FailedWritesAreLoggedAndLeaveTheFlushedState) {
    // A file size limit in a child stands in for a full disk. A value that fits the page cache
    // fails when flushed; a larger one fails while being written, when the cache spills.
    struct Case {
        size_t blobSize;
        std::string failedOperation;
    };
    // The sizes are 1 MiB and 8 MiB, both far above the 64 KiB limit set below, so both cases fail
    // and only the operation named in the error differs.
    const std::vector<Case> cases = {{1u << 20, "flush"}, {8u << 20, "writing key \"Blob\""}};

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Going over the limit raises SIGXFSZ, which would end the child by default. With the
        // signal ignored, the write returns an error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        auto store = std::move(KeyValueStore::open(dataDir()).store);
        if (!store) _exit(2);
        store->setInt("PlayerCoins", 50);
        store->flush();

        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered, with the hard one left alone, so the old value can be
        // restored without special rights.
        const rlim_t unlimited = limit.rlim_cur;
        std::string report;
        for (const auto& c : cases) {
            limit.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
            // Belongs to the same unflushed batch as the blob, so it has to be discarded with it:
            // the next reads must give 50 and "absent".
            store->setInt("PlayerCoins", 60);
            store->setString("Blob", std::string(c.blobSize, 'b'));
            // For the 8 MiB value the batch has already failed and been dropped, so this flush
            // must not add a second error line.
            store->flush();
            report += fmt::format("{} {}\n", store->getInt("PlayerCoins", -1),
                                  store->getString("Blob", "absent"));
            limit.rlim_cur = unlimited;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // With the limit lifted, the same open store must accept writes again; the parent finds
        // this 70 at the end.
        store->setInt("PlayerCoins", 70);
        store->flush();
        // After the fork the child has its own copy of the log, which the parent cannot see, so
        // its error lines travel in the report.
        for (const auto& entry : log_->entries())
            if (entry.level == LogLevel::Error) report += entry.text + "\n";
        if (write(fds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    const std::string report = readAll(fds[0]);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << report;

    std::istringstream lines(report);
    std::string line;
    // The report starts with one line of values for each case, followed by one error line for each
    // case in the same order.
    for (const auto& c : cases) {
        std::getline(lines, line);
        EXPECT_EQ(line, "50 absent") << c.failedOperation;
    }
    for (const auto& c : cases) {
        std::getline(lines, line);
        EXPECT_TRUE(line.starts_with(
            fmt::format("progress store {}: {} failed: ", dbPath().string(), c.failedOperation)))
            << line;
        EXPECT_TRUE(line.ends_with("; unflushed changes were discarded")) << line;
    }
    // A further line would mean that a failure was logged twice or that the last write, made
    // without the limit, failed too.
    EXPECT_FALSE(std::getline(lines, line)) << "unexpected further line: " << line;

    EXPECT_EQ(integrityCheck(dbPath()), "ok");
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("PlayerCoins", 0), 70);
    EXPECT_EQ(store->getString("Blob", "absent"), "absent");
}

}  // namespace
}  // namespace engine
