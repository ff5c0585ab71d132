#include "core/vitals/databaseManager/SqlDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "core/vitals/databaseManager/SqlException.h"

namespace VornCore {
namespace {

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
    void bindString(int index, std::optional<std::string_view> value) override {
        int rc = value ? sqlite3_bind_text64(stmt_, index + 1, value->data(), value->size(), SQLITE_TRANSIENT,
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

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

}  // namespace

// One SQLite connection with its cache of prepared statements. Used by one thread at a time
// (the driver's locks see to that).
class SqlDriver::Connection {
  public:
    Connection(const std::string& path, bool readOnly) {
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

  private:
    // Result codes, busy time-out, WAL journal (and query-only for a reader) of a fresh handle.
    void configure(bool readOnly) {
        sqlite3_extended_result_codes(db_, 1);
        check(sqlite3_busy_timeout(db_, kBusyTimeoutMs));
        std::string mode = pragmaText("PRAGMA journal_mode");
        std::transform(mode.begin(), mode.end(), mode.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        if (mode != "wal") {
            if (readOnly) throwDriverError("database is not in WAL mode");
            std::string now = pragmaText("PRAGMA journal_mode = WAL");
            std::transform(now.begin(), now.end(), now.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            if (now != "wal") throwDriverError("cannot switch the database to WAL mode (" + now + ")");
        }
        exec("PRAGMA cache_size = -8192");
        if (readOnly) exec("PRAGMA query_only = 1");
    }

  public:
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
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            it = cache_.emplace(sql, std::make_unique<Cached>(prepare(sql))).first;
        }
        if (it->second->busy) {
            temporary = prepare(sql);
            stmt = temporary.get();
        } else {
            cached = it->second.get();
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
            }
        } release{stmt, cached};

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
        explicit Cached(StatementPtr s) : stmt(std::move(s)) {}
        StatementPtr stmt;
        bool busy = false;
    };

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
};

SqlDriver::SqlDriver(std::string path, const SqlSchema& schema) : path_(std::move(path)), schema_(schema) {}

SqlDriver::~SqlDriver() = default;

bool SqlDriver::ownsTransaction() const noexcept {
    return transactionOwner_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

SqlDriver::Connection& SqlDriver::writerLocked() {
    if (!writer_) openWriterLocked();
    return *writer_;
}

void SqlDriver::openWriterLocked() {
    writer_ = std::make_unique<Connection>(path_, false);
    try {
        applySchemaLocked(*writer_);
    } catch (...) {
        writer_.reset();
        throw;
    }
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
            schema_.create(*this);
        } else if (stored < 0) {
            schema_.migrate(*this, stored, target);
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
    schemaApplied_.store(true, std::memory_order_release);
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
    std::lock_guard lock(writerMutex_);
    Connection& connection = writerLocked();
    if (transactionDepth_ > 0 && sqlite3_get_autocommit(connection.handle())) {
        throwDriverError("the transaction was rolled back");
    }
    return connection.run(sql, binder, nullptr);
}

void SqlDriver::executeQuery(const std::string& sql, const Binder& binder, const RowReader& onRow) {
    if (ownsTransaction()) {
        std::lock_guard lock(writerMutex_);
        Connection& connection = writerLocked();
        if (sqlite3_get_autocommit(connection.handle())) throwDriverError("the transaction was rolled back");
        connection.run(sql, binder, onRow);
        return;
    }
    std::lock_guard lock(readerMutex_);
    readerLocked().run(sql, binder, onRow);
}

void SqlDriver::transaction(const std::function<void()>& body) {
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
