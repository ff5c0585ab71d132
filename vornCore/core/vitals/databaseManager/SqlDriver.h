#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/vitals/databaseManager/SqlCursor.h"
#include "core/vitals/databaseManager/SqlPreparedStatement.h"
#include "core/vitals/databaseManager/SqlSchema.h"

namespace VornCore {

// The typed query layer's driver: owns the SQLite connections of one database file and runs
// statements on them with positional binding only.
//
// Connections open when first needed. Each opens the file read-write (creating it), sets a busy
// timeout of 5000 ms and finds the file in write-ahead-log mode (switching it when needed,
// outside any transaction). The first (writer) connection then applies the schema inside one
// transaction: user_version 0 runs schema.create() and sets the version; the schema's version
// does nothing; a higher version fails the open (the file belongs to a newer schema, and every
// statement fails until that changes); a negative one runs migrate(). A failed open leaves the
// file as it was and is retried by the next statement.
//
// Writes and transactions use the one writer connection, held by one thread at a time: a thread
// that needs it while another holds it (for a whole transaction, say) waits. Selects outside a
// transaction use a separate read connection (PRAGMA query_only), which in WAL mode sees the
// last committed state and neither waits for nor blocks the writer; selects inside a
// transaction run on the writer and see its uncommitted rows.
//
// Each statement text is prepared once per connection and reused. Every failure is thrown as
// SqlException; a failure inside a transaction rolls the whole transaction back before it
// leaves transaction(). Listeners of a table are told after each write to it, after the
// outermost transaction commits when the write ran in one; a rolled-back transaction tells nobody.
//
// The query layer reports failures by throwing, so it stays inside vornCore (not exported); the
// exported surface above it (TrackingRepository, DatabaseProvider) catches and never throws.
class SqlDriver {
  public:
    using Binder = std::function<void(SqlPreparedStatement&)>;
    using RowReader = std::function<void(const SqlCursor&)>;
    using Listener = std::function<void()>;

    static constexpr int kBusyTimeoutMs = 5000;

    SqlDriver(std::string path, const SqlSchema& schema);
    ~SqlDriver();
    SqlDriver(const SqlDriver&) = delete;
    SqlDriver& operator=(const SqlDriver&) = delete;

    const std::string& path() const noexcept { return path_; }

    // Runs a statement without result rows; gives the number of rows it changed.
    int64_t execute(const std::string& sql, const Binder& binder = nullptr);

    // Runs a select and hands each result row to `onRow`, in order.
    void executeQuery(const std::string& sql, const Binder& binder, const RowReader& onRow);

    // Runs `body` in a transaction on the writer connection. A transaction opened inside another
    // on the same thread joins it. A failure that leaves `body` rolls back and is rethrown.
    void transaction(const std::function<void()>& body);

    // True on a thread that is inside transaction() while SQLite still holds that transaction
    // open. SQLite rolls a transaction back by itself after some failures (a full disk, an I/O
    // error, a RAISE(ROLLBACK)); a statement run after that inside transaction() fails rather than
    // commit on its own, and callers that catch a statement's failure check here before going on.
    bool isTransactionActive() const;

    // Registers `listener` for writes to any of `tableNames`; gives a handle for removal.
    int64_t addListener(std::vector<std::string> tableNames, Listener listener);
    void removeListener(int64_t handle);
    // Tells the listeners of `tableName` that it was written (deferred to the commit inside a
    // transaction).
    void notifyListeners(const std::string& tableName);

  private:
    class Connection;

    Connection& writerLocked();
    Connection& readerLocked();
    void openWriterLocked();
    void applySchemaLocked(Connection& connection);
    void fireListeners(const std::set<std::string>& tables);
    bool ownsTransaction() const noexcept;

    const std::string path_;
    const SqlSchema& schema_;

    std::recursive_mutex writerMutex_;
    std::unique_ptr<Connection> writer_;          // guarded by writerMutex_
    int transactionDepth_ = 0;                    // guarded by writerMutex_
    std::set<std::string> pendingNotifications_;  // guarded by writerMutex_
    std::atomic<std::thread::id> transactionOwner_{};
    // Set once a writer connection has applied the schema; the read connection opens after it.
    std::atomic<bool> schemaApplied_{false};

    std::recursive_mutex readerMutex_;
    std::unique_ptr<Connection> reader_;  // guarded by readerMutex_

    std::atomic<size_t> listenerCount_{0};  // lets writes skip the bookkeeping while nobody listens
    std::mutex listenerMutex_;
    int64_t nextListener_ = 1;                                                    // guarded by listenerMutex_
    std::map<int64_t, std::pair<std::vector<std::string>, Listener>> listeners_;  // guarded by listenerMutex_
};

}  // namespace VornCore
