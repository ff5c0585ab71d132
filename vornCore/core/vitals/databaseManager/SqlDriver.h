#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/vitals/databaseManager/SqlCursor.h"
#include "core/vitals/databaseManager/SqlException.h"
#include "core/vitals/databaseManager/SqlPreparedStatement.h"
#include "core/vitals/databaseManager/SqlSchema.h"
#include "core/vitals/databaseManager/WalCheckpointer.h"

namespace VornCore {

// The typed query layer's driver: owns the SQLite connections of one database file and runs
// statements on them with positional binding only.
//
// Connections open when first needed. Each opens the file read-write (creating it), sets a busy
// timeout of 5000 ms and finds the file in write-ahead-log mode (switching it when needed,
// outside any transaction). The first (writer) connection then applies the schema inside one
// transaction: user_version 0 runs schema.create() and sets the version; the schema's version
// does nothing; a higher version fails the open (the file belongs to a newer schema, and every
// statement fails until that changes); a negative one runs migrate(). Any other failed open
// leaves the file as it was and is retried by the next statement.
//
// Writes and transactions use the one writer connection, held by one thread at a time: a thread
// that needs it while another holds it (for a whole transaction, say) waits. Selects outside a
// transaction use a separate read connection (PRAGMA query_only), which in WAL mode sees the
// last committed state and neither waits for nor blocks the writer; selects inside a
// transaction run on the writer and see its uncommitted rows.
//
// Every connection runs with synchronous=NORMAL: in WAL mode a commit survives a crash of the app,
// while a power loss or a crash of the OS may roll back the last commits. The log is checkpointed
// into the file on a thread of the driver's own (WalCheckpointer) once a commit leaves
// kCheckpointPages or more in it, so that no commit waits for a checkpoint's syncs; should that
// thread fall behind, a commit that leaves kWriterCheckpointPages checkpoints on its own thread. A new file
// is made with auto_vacuum=INCREMENTAL, so that reclaimSpace() can give freed pages back to the file system.
//
// A file that cannot be used is put aside (DamagedDatabaseFile, never deleted) and a fresh one is
// made in its place, when the open finds it damaged (SQLITE_CORRUPT, SQLITE_NOTADB), finds
// something other than a regular file at the path, or finds a schema this code did not make (a
// version-0 file that already holds tables, or a current-version file that lacks one of the
// schema's tables); the failure goes once to the host's exception sink. A file of a newer
// version is not put aside: it fails the open as above. When a statement of a running process
// finds the file damaged, the failure is reported once, the file is marked (so that even a
// process that ends now leaves it to be put aside), every further statement of the transaction
// in progress fails at once, and the next statement outside a transaction closes the connections
// and opens again, which puts the marked file aside.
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
    // The settings every connection applies after the journal mode (the benchmarks' raw SQLite
    // baseline applies the same texts).
    static constexpr const char* kSynchronousPragma = "PRAGMA synchronous = NORMAL";
    static constexpr const char* kCacheSizePragma = "PRAGMA cache_size = -8192";
    // Set before the journal mode on the writer: it takes effect on a new file and, through a
    // VACUUM, on an existing one.
    static constexpr const char* kAutoVacuumPragma = "PRAGMA auto_vacuum = INCREMENTAL";
    // Free pages from which reclaimSpace() gives the free list back to the file system by default,
    // once the rows that used them are all gone.
    static constexpr int64_t kReclaimFreePages = 256;
    // Free pages from which the store gives them back while rows are still stored (a backlog being
    // delivered): the inserts that follow reuse free pages, and cutting the file only for it to
    // grow again costs a checkpoint and a truncation each time, so only a large free list is
    // given back then.
    static constexpr int64_t kReclaimBacklogFreePages = 2048;
    // Most pages in use at which reclaimSpace() converts a file made without auto_vacuum (a
    // VACUUM rewrites what is in use, so it runs only while the file is nearly empty).
    static constexpr int64_t kConvertMaxUsedPages = 64;
    // Pages in the write-ahead log from which a commit asks the checkpoint thread for a checkpoint
    // (the size at which SQLite's own automatic checkpoint runs), and from which the committing
    // thread checkpoints by itself.
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kWriterCheckpointPages = 4000;
    // A log that a burst of commits grew past what SQLite's automatic checkpoint lets it reach is
    // cut back to it when it starts again (the writer's setting).
    static constexpr const char* kJournalSizeLimitPragma = "PRAGMA journal_size_limit = 4194304";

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

    // Outside a transaction: once the free list holds `minFreePages` or more, an incremental
    // vacuum hands the free pages back and a passive checkpoint shrinks the file; a file made
    // without auto_vacuum is converted (auto_vacuum=INCREMENTAL, VACUUM) instead, once it holds
    // at most kConvertMaxUsedPages pages in use. Inside a transaction it does nothing.
    void reclaimSpace(int64_t minFreePages = kReclaimFreePages);

    // True from the moment a statement found the file damaged until the connections are opened
    // again (see above).
    bool isDamaged() const noexcept { return damaged_.load(std::memory_order_acquire); }
    // Opens the connections now when they are not open (putting an unusable file aside, as
    // above); throws the open's failure.
    void ensureOpen();
    // How many times a file was put aside and a fresh one made by this driver: what a caller
    // knew of the rows of the file before no longer holds once this changes.
    uint64_t fileGeneration() const noexcept { return fileGeneration_.load(std::memory_order_acquire); }
    // Whether a primary result code says that the file itself is damaged.
    static bool isDamage(int code) noexcept;

    // Registers `listener` for writes to any of `tableNames`; gives a handle for removal.
    int64_t addListener(std::vector<std::string> tableNames, Listener listener);
    void removeListener(int64_t handle);
    // Tells the listeners of `tableName` that it was written (deferred to the commit inside a
    // transaction).
    void notifyListeners(const std::string& tableName);

    // Checkpoints the checkpoint thread ran to their end.
    uint64_t backgroundCheckpoints() const noexcept { return checkpointer_.completed(); }
    // Whether the checkpoint thread has no checkpoint asked for or in progress.
    bool backgroundCheckpointsIdle() { return checkpointer_.idle(); }
    // Benchmarks' reference: with true, commits checkpoint the log themselves, as SQLite does by
    // default and as this store did before; false (the default) hands it to the checkpoint thread.
    void setCheckpointsInCommits(bool inCommits);

  private:
    class Connection;

    Connection& writerLocked();
    Connection& readerLocked();
    void openWriterLocked();
    void openAndApplySchemaLocked();
    bool putAsideLocked(const char* reason, const std::exception_ptr& cause, bool report);
    void noteFailure(const SqlException& failure) noexcept;
    void reopenIfDamaged();
    void transactionLocked(const std::function<void()>& body);
    [[noreturn]] static void throwDamaged();
    void applySchemaLocked(Connection& connection);
    void fireListeners(const std::set<std::string>& tables);
    bool ownsTransaction() const noexcept;

    const std::string path_;
    const SqlSchema& schema_;

    std::recursive_mutex writerMutex_;
    std::unique_ptr<Connection> writer_;          // guarded by writerMutex_
    int transactionDepth_ = 0;                    // guarded by writerMutex_
    std::set<std::string> pendingNotifications_;  // guarded by writerMutex_
    bool checkpointsInCommits_ = false;           // guarded by writerMutex_
    std::atomic<std::thread::id> transactionOwner_{};
    // Set once a writer connection has applied the schema; the read connection opens after it.
    std::atomic<bool> schemaApplied_{false};
    // Set when a statement finds the file damaged; cleared when the connections close for the
    // reopen that puts the file aside.
    std::atomic<bool> damaged_{false};
    // Whether the damage of the current file went to the host's exception sink already.
    std::atomic<bool> damageReported_{false};
    std::atomic<uint64_t> fileGeneration_{0};

    std::recursive_mutex readerMutex_;
    std::unique_ptr<Connection> reader_;  // guarded by readerMutex_

    std::atomic<size_t> listenerCount_{0};  // lets writes skip the bookkeeping while nobody listens
    std::mutex listenerMutex_;
    int64_t nextListener_ = 1;                                                    // guarded by listenerMutex_
    std::map<int64_t, std::pair<std::vector<std::string>, Listener>> listeners_;  // guarded by listenerMutex_

    // Last: it stops before the connections close.
    WalCheckpointer checkpointer_;
};

}  // namespace VornCore
