#include "core/vitals/databaseManager/SqlDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/databaseManager/DamagedDatabaseFile.h"
#include "core/vitals/databaseManager/SqlException.h"

namespace VornCore {
namespace {

// The tracking database's own tag (that of DatabaseDriverFactory).
constexpr ModuleLogger kLog{"vorn.DatabaseDriverFactory"};

// The open found a schema this code did not make.
class ForeignSchema final : public SqlException {
  public:
    explicit ForeignSchema(const std::string& message) : SqlException(SQLITE_ERROR, SQLITE_ERROR, message) {}
};

// The CREATE TABLE text without its white space, so that a file whose schema text differs from
// ours only in its layout is still ours.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
    }
    return out;
}

[[noreturn]] void throwFor(sqlite3* db, int rc) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int extended = db ? sqlite3_extended_errcode(db) : rc;
    throw SqlException(rc & 0xff, extended, message);
}

[[noreturn]] void throwDriverError(const std::string& message) {
    throw SqlException(SQLITE_ERROR, SQLITE_ERROR, message);
}

// Binds the positional parameters of one prepared statement (0-based here, 1-based in SQLite).
class StatementBinding final : public SqlPreparedStatement {
  public:
    StatementBinding(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    void bindLong(int index, std::optional<int64_t> value) override {
        int rc = value ? sqlite3_bind_int64(stmt_, index + 1, *value) : sqlite3_bind_null(stmt_, index + 1);
        if (rc != SQLITE_OK) throwFor(db_, rc);
    }
    // No copy (SQLITE_STATIC): the text outlives the run, whose Release clears the bindings.
    void bindString(int index, std::optional<std::string_view> value) override {
        int rc = value ? sqlite3_bind_text64(stmt_, index + 1, value->data(), value->size(), SQLITE_STATIC,
                                             SQLITE_UTF8)
                       : sqlite3_bind_null(stmt_, index + 1);
        if (rc != SQLITE_OK) throwFor(db_, rc);
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class RowCursor final : public SqlCursor {
  public:
    explicit RowCursor(sqlite3_stmt* stmt) : stmt_(stmt) {}
    std::optional<int64_t> getLong(int index) const override {
        if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int64(stmt_, index);
    }
    std::optional<std::string> getString(int index) const override {
        if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
    }

  private:
    sqlite3_stmt* stmt_;
};

// Holds the checkpoint thread off the file for a scope in which the file is closed, moved or
// replaced.
class CheckpointsHeld {
  public:
    explicit CheckpointsHeld(WalCheckpointer& checkpointer) : checkpointer_(checkpointer) {
        checkpointer_.pause();
    }
    ~CheckpointsHeld() { checkpointer_.resume(); }
    CheckpointsHeld(const CheckpointsHeld&) = delete;
    CheckpointsHeld& operator=(const CheckpointsHeld&) = delete;

  private:
    WalCheckpointer& checkpointer_;
};

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

// One SQLite connection with its cache of prepared statements. Used by one thread at a time
// (the driver's locks see to that).
class SqlDriver::Connection {
  public:
    // `checkpointer`: the writer's, which takes its checkpoints (none for a reader).
    Connection(const std::string& path, bool readOnly, WalCheckpointer* checkpointer = nullptr) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw SqlException(rc & 0xff, rc, message + " (" + path + ")");
        }
        try {
            configure(readOnly);
            if (checkpointer) takeCheckpoints(checkpointer);
        } catch (...) {
            // The destructor does not run for a constructor that throws: close the handle here.
            cache_.clear();
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }

    ~Connection() {
        cache_.clear();
        sqlite3_close_v2(db_);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const noexcept { return db_; }
    // Whether a statement of this connection is running (a row callback is in progress).
    bool running() const noexcept { return running_ > 0; }

    // Hands the log's checkpoints to `checkpointer` in place of SQLite's automatic checkpoint,
    // which runs inside the commit; null gives them back to SQLite.
    void takeCheckpoints(WalCheckpointer* checkpointer) {
        if (checkpointer) {
            sqlite3_wal_hook(db_, &Connection::afterCommit, checkpointer);
        } else {
            sqlite3_wal_autocheckpoint(db_, kCheckpointPages);
        }
    }

  private:
    // After each commit of the writer, with the pages now in the log.
    static int afterCommit(void* context, sqlite3* db, const char* name, int pages) {
        auto& checkpointer = *static_cast<WalCheckpointer*>(context);
        if (pages >= kWriterCheckpointPages) {
            // Commits outran the checkpoint thread, whose checkpoints stop at the end of the log
            // they found: this one, with no commit beside it, copies the whole log, so that the
            // next transaction starts the log again. It waits for the thread's to end first.
            const CheckpointsHeld held(checkpointer);
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } else if (pages >= kCheckpointPages) {
            checkpointer.request();
        }
        return SQLITE_OK;
    }

    // Result codes, busy time-out, WAL journal (and query-only for a reader) of a fresh handle.
    void configure(bool readOnly) {
        sqlite3_extended_result_codes(db_, 1);
        check(sqlite3_busy_timeout(db_, kBusyTimeoutMs));
        if (readOnly) {
            if (journalMode() != "wal") throwDriverError("database is not in WAL mode");
            exec("PRAGMA query_only = 1");
        } else {
            // Before anything is written: it takes effect on a new file.
            exec(kAutoVacuumPragma);
        }
        exec(kSynchronousPragma);
        exec(kCacheSizePragma);
        if (!readOnly) exec(kJournalSizeLimitPragma);
    }

  public:
    std::string journalMode() {
        std::string mode = pragmaText("PRAGMA journal_mode");
        std::transform(mode.begin(), mode.end(), mode.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        return mode;
    }

    // Switches the file to WAL when it is in another mode (outside any transaction). The writer
    // does so once the schema is found to be its own, so that a file put aside is left unwritten.
    void switchToWal() {
        if (journalMode() == "wal") return;
        std::string now = pragmaText("PRAGMA journal_mode = WAL");
        std::transform(now.begin(), now.end(), now.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        if (now != "wal") throwDriverError("cannot switch the database to WAL mode (" + now + ")");
    }

    void check(int rc) const {
        if (rc != SQLITE_OK) throwFor(db_, rc);
    }

    // Runs SQL text without parameters or results (transaction control, pragmas that set).
    void exec(const char* sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw SqlException(rc & 0xff, sqlite3_extended_errcode(db_), message);
        }
    }

    int64_t pragmaLong(const std::string& sql) {
        int64_t value = 0;
        run(sql, nullptr, [&](const SqlCursor& c) { value = c.getLong(0).value_or(0); });
        return value;
    }

    std::string pragmaText(const std::string& sql) {
        std::string value;
        run(sql, nullptr, [&](const SqlCursor& c) { value = c.getString(0).value_or(""); });
        return value;
    }

    // Prepares (or reuses) `sql`, binds it, steps it to the end and hands rows to `onRow`; gives
    // the number of rows changed. A statement already running on this connection (a row callback
    // that runs the same statement again) gets a fresh one.
    int64_t run(const std::string& sql, const Binder& binder, const RowReader& onRow) {
        Cached* cached = nullptr;
        StatementPtr temporary;
        sqlite3_stmt* stmt = nullptr;
        Cached* entry = lookup(sql);
        if (entry->busy) {
            temporary = prepare(sql);
            stmt = temporary.get();
        } else {
            cached = entry;
            cached->busy = true;
            stmt = cached->stmt.get();
        }
        struct Release {
            sqlite3_stmt* stmt;
            Cached* cached;
            ~Release() {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                if (cached) cached->busy = false;
                --running;
            }
            int& running;
        } release{stmt, cached, running_};
        ++running_;

        if (binder) {
            StatementBinding binding(db_, stmt);
            binder(binding);
        }
        RowCursor cursor(stmt);
        while (true) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throwFor(db_, rc);
            if (onRow) onRow(cursor);
        }
        return sqlite3_changes64(db_);
    }

  private:
    struct Cached {
        Cached(const std::string& text, StatementPtr s) : sql(text), stmt(std::move(s)) {}
        std::string sql;
        StatementPtr stmt;
        bool busy = false;
    };

    // The cached statement of `sql`, prepared on first use. A run of the same statement (a save's
    // inserts) skips the hash of its text.
    Cached* lookup(const std::string& sql) {
        if (last_ && last_->sql == sql) return last_;
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            it = cache_.emplace(sql, std::make_unique<Cached>(sql, prepare(sql))).first;
        }
        last_ = it->second.get();
        return last_;
    }

    StatementPtr prepare(const std::string& sql) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &raw, nullptr);
        if (rc != SQLITE_OK) throwFor(db_, rc);
        if (!raw) throwDriverError("empty statement");
        return StatementPtr(raw);
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Cached>> cache_;
    Cached* last_ = nullptr;  // the statement run last, an entry of cache_
    int running_ = 0;
};

SqlDriver::SqlDriver(std::string path, const SqlSchema& schema)
    : path_(std::move(path)), schema_(schema), checkpointer_(path_) {}

SqlDriver::~SqlDriver() = default;

bool SqlDriver::ownsTransaction() const noexcept {
    return transactionOwner_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

SqlDriver::Connection& SqlDriver::writerLocked() {
    if (!writer_) openWriterLocked();
    return *writer_;
}

bool SqlDriver::isDamage(int code) noexcept {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

void SqlDriver::throwDamaged() {
    throw SqlException(SQLITE_CORRUPT, SQLITE_CORRUPT, "the database file is damaged");
}

void SqlDriver::openWriterLocked() {
    if (DamagedDatabaseFile::isMarked(path_)) {
        // Its damage was reported when it was found.
        putAsideLocked(DamagedDatabaseFile::kCorrupt,
                       std::make_exception_ptr(SqlException(SQLITE_CORRUPT, SQLITE_CORRUPT,
                                                            "a statement found the file damaged")),
                       false);
    } else if (DamagedDatabaseFile::isNotARegularFile(path_)) {
        putAsideLocked(DamagedDatabaseFile::kUnreadable,
                       std::make_exception_ptr(SqlException(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                                                            "the database path is not a regular file")),
                       true);
    }
    const char* reason = nullptr;
    std::exception_ptr cause;
    try {
        openAndApplySchemaLocked();
        return;
    } catch (const ForeignSchema&) {
        reason = DamagedDatabaseFile::kForeign;
        cause = std::current_exception();
    } catch (const SqlException& e) {
        if (!isDamage(e.code())) throw;
        reason = DamagedDatabaseFile::kCorrupt;
        cause = std::current_exception();
    }
    if (!putAsideLocked(reason, cause, true)) std::rethrow_exception(cause);
    // A failure of the fresh file is thrown as it is.
    openAndApplySchemaLocked();
}

void SqlDriver::openAndApplySchemaLocked() {
    writer_ = std::make_unique<Connection>(path_, false, checkpointsInCommits_ ? nullptr : &checkpointer_);
    try {
        // Reads the file's mode first: a file that is not a database fails here, unwritten.
        writer_->journalMode();
        applySchemaLocked(*writer_);
        writer_->switchToWal();
        schemaApplied_.store(true, std::memory_order_release);
    } catch (...) {
        writer_.reset();
        throw;
    }
}

bool SqlDriver::putAsideLocked(const char* reason, const std::exception_ptr& cause, bool report) {
    // The read connection is closed here: it opens only after the writer applied the schema, and
    // a reopen closes both.
    const bool tell = report && !damageReported_.exchange(true);
    const CheckpointsHeld held(checkpointer_);
    try {
        const std::string aside = DamagedDatabaseFile::moveAside(path_, reason);
        const std::string line = "Tracking database moved aside to " + aside + ", a new one is made: ";
        if (tell) {
            kLog.failure(line, cause);
        } else {
            kLog.logged(line, cause);
        }
        // The new file's damage, if any, is news again.
        damaged_.store(false, std::memory_order_release);
        damageReported_.store(false);
        fileGeneration_.fetch_add(1, std::memory_order_acq_rel);
        return true;
    } catch (...) {
        kLog.logged("Cannot move the unusable tracking database aside: ", std::current_exception());
        if (tell) {
            kLog.failure("Tracking database cannot be used: ", cause);
        }
        return false;
    }
}

void SqlDriver::noteFailure(const SqlException& failure) noexcept {
    if (!isDamage(failure.code()) || damaged_.exchange(true)) return;
    DamagedDatabaseFile::mark(path_);
    if (!damageReported_.exchange(true)) {
        kLog.failure("Tracking database damaged, it is moved aside at the next open: ",
                     std::make_exception_ptr(failure));
    }
}

void SqlDriver::reopenIfDamaged() {
    if (!damaged_.load(std::memory_order_acquire) || ownsTransaction()) return;
    std::scoped_lock both(readerMutex_, writerMutex_);
    if (!damaged_.load(std::memory_order_acquire) || transactionDepth_ > 0) return;
    // A row callback of this thread still reads on a connection: the reopen waits for a later call.
    if ((reader_ && reader_->running()) || (writer_ && writer_->running())) return;
    const CheckpointsHeld held(checkpointer_);
    reader_.reset();
    writer_.reset();
    schemaApplied_.store(false, std::memory_order_release);
    damaged_.store(false, std::memory_order_release);
}

void SqlDriver::applySchemaLocked(Connection& connection) {
    connection.exec("BEGIN IMMEDIATE");
    transactionDepth_ = 1;
    transactionOwner_.store(std::this_thread::get_id(), std::memory_order_release);
    try {
        const int64_t target = schema_.version();
        const int64_t stored = connection.pragmaLong("PRAGMA user_version");
        if (stored > target) {
            throwDriverError("database schema version " + std::to_string(stored) + " is newer than " +
                             std::to_string(target));
        }
        if (stored == 0) {
            if (connection.pragmaLong("SELECT COUNT(*) FROM sqlite_master") > 0)
                throw ForeignSchema("a new database file already holds tables");
            schema_.create(*this);
        } else if (stored < 0) {
            schema_.migrate(*this, stored, target);
        }
        std::set<std::string> tables;
        connection.run("SELECT sql FROM sqlite_master WHERE type = 'table'", nullptr,
                       [&](const SqlCursor& c) { tables.insert(squeezed(c.getString(0).value_or(""))); });
        for (const std::string& definition : schema_.tableDefinitions()) {
            if (!tables.count(squeezed(definition)))
                throw ForeignSchema("the database file lacks the table " + definition);
        }
        if (stored != target) {
            // The version is this driver's own number, never outside input.
            connection.exec(("PRAGMA user_version = " + std::to_string(target)).c_str());
        }
        connection.exec("COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(connection.handle()))
            sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        transactionDepth_ = 0;
        transactionOwner_.store(std::thread::id(), std::memory_order_release);
        pendingNotifications_.clear();
        throw;
    }
    transactionDepth_ = 0;
    transactionOwner_.store(std::thread::id(), std::memory_order_release);
    pendingNotifications_.clear();
}

SqlDriver::Connection& SqlDriver::readerLocked() {
    if (!reader_) {
        if (!schemaApplied_.load(std::memory_order_acquire)) {
            // The writer applies the schema first; the read connection only reads.
            std::lock_guard writerLock(writerMutex_);
            writerLocked();
        }
        reader_ = std::make_unique<Connection>(path_, true);
    }
    return *reader_;
}

int64_t SqlDriver::execute(const std::string& sql, const Binder& binder) {
    reopenIfDamaged();
    std::lock_guard lock(writerMutex_);
    try {
        Connection& connection = writerLocked();
        if (transactionDepth_ > 0) {
            if (sqlite3_get_autocommit(connection.handle()))
                throwDriverError("the transaction was rolled back");
            if (isDamaged()) throwDamaged();
        }
        return connection.run(sql, binder, nullptr);
    } catch (const SqlException& e) {
        noteFailure(e);
        throw;
    }
}

void SqlDriver::executeQuery(const std::string& sql, const Binder& binder, const RowReader& onRow) {
    reopenIfDamaged();
    try {
        if (ownsTransaction()) {
            std::lock_guard lock(writerMutex_);
            Connection& connection = writerLocked();
            if (sqlite3_get_autocommit(connection.handle()))
                throwDriverError("the transaction was rolled back");
            if (isDamaged()) throwDamaged();
            connection.run(sql, binder, onRow);
            return;
        }
        std::lock_guard lock(readerMutex_);
        readerLocked().run(sql, binder, onRow);
    } catch (const SqlException& e) {
        noteFailure(e);
        throw;
    }
}

void SqlDriver::ensureOpen() {
    reopenIfDamaged();
    std::lock_guard lock(writerMutex_);
    try {
        writerLocked();
    } catch (const SqlException& e) {
        noteFailure(e);
        throw;
    }
}

void SqlDriver::setCheckpointsInCommits(bool inCommits) {
    std::lock_guard lock(writerMutex_);
    checkpointsInCommits_ = inCommits;
    if (writer_) writer_->takeCheckpoints(inCommits ? nullptr : &checkpointer_);
}

void SqlDriver::reclaimSpace(int64_t minFreePages) {
    reopenIfDamaged();
    std::lock_guard lock(writerMutex_);
    if (transactionDepth_ > 0) return;
    try {
        Connection& connection = writerLocked();
        const int64_t freePages = connection.pragmaLong("PRAGMA freelist_count");
        if (freePages < minFreePages) return;
        const int64_t mode = connection.pragmaLong("PRAGMA auto_vacuum");
        if (mode == 2) {
            connection.run("PRAGMA incremental_vacuum", nullptr, nullptr);
        } else if (mode == 0) {
            if (connection.pragmaLong("PRAGMA page_count") - freePages > kConvertMaxUsedPages) return;
            connection.exec(kAutoVacuumPragma);
            connection.exec("VACUUM");
        } else {
            return;  // full auto-vacuum gives pages back at every commit
        }
        // The file is cut to its new size when the log is copied back into it, by this checkpoint,
        // which the checkpoint thread would not let run while its own is in progress.
        const CheckpointsHeld held(checkpointer_);
        connection.run("PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr);
    } catch (const SqlException& e) {
        noteFailure(e);
        throw;
    }
}

void SqlDriver::transaction(const std::function<void()>& body) {
    reopenIfDamaged();
    try {
        transactionLocked(body);
    } catch (const SqlException& e) {
        noteFailure(e);
        throw;
    }
}

void SqlDriver::transactionLocked(const std::function<void()>& body) {
    std::set<std::string> committed;
    {
        std::lock_guard lock(writerMutex_);
        Connection& connection = writerLocked();
        if (transactionDepth_ > 0) {
            // Joins the enclosing transaction of this thread.
            ++transactionDepth_;
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{transactionDepth_};
            body();
            return;
        }
        connection.exec("BEGIN IMMEDIATE");
        transactionDepth_ = 1;
        transactionOwner_.store(std::this_thread::get_id(), std::memory_order_release);
        auto finish = [&] {
            transactionDepth_ = 0;
            transactionOwner_.store(std::thread::id(), std::memory_order_release);
        };
        try {
            body();
            if (sqlite3_get_autocommit(connection.handle()))
                throwDriverError("the transaction was rolled back");
            connection.exec("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(connection.handle())) {
                sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            finish();
            pendingNotifications_.clear();
            throw;
        }
        finish();
        committed.swap(pendingNotifications_);
    }
    fireListeners(committed);
}

bool SqlDriver::isTransactionActive() const {
    if (!ownsTransaction()) return false;
    // The owner thread holds writerMutex_ for the whole transaction, so writer_ is stable here.
    return writer_ && !sqlite3_get_autocommit(writer_->handle());
}

int64_t SqlDriver::addListener(std::vector<std::string> tableNames, Listener listener) {
    std::lock_guard lock(listenerMutex_);
    int64_t handle = nextListener_++;
    listeners_.emplace(handle, std::make_pair(std::move(tableNames), std::move(listener)));
    listenerCount_.store(listeners_.size(), std::memory_order_release);
    return handle;
}

void SqlDriver::removeListener(int64_t handle) {
    std::lock_guard lock(listenerMutex_);
    listeners_.erase(handle);
    listenerCount_.store(listeners_.size(), std::memory_order_release);
}

void SqlDriver::notifyListeners(const std::string& tableName) {
    if (listenerCount_.load(std::memory_order_acquire) == 0) return;
    {
        std::lock_guard lock(writerMutex_);
        if (transactionDepth_ > 0 && ownsTransaction()) {
            pendingNotifications_.insert(tableName);
            return;
        }
    }
    fireListeners({tableName});
}

void SqlDriver::fireListeners(const std::set<std::string>& tables) {
    if (tables.empty()) return;
    std::vector<Listener> toCall;
    {
        std::lock_guard lock(listenerMutex_);
        for (const auto& [handle, entry] : listeners_) {
            const auto& names = entry.first;
            if (std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return tables.count(n) > 0; })) {
                toCall.push_back(entry.second);
            }
        }
    }
    for (const auto& listener : toCall) listener();
}

}  // namespace VornCore
