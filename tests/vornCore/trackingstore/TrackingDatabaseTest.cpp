/*
 * Runs the tracking store against a real SQLite file and checks what ends up on disk and what
 * callers get back. The manager opens the file lazily, so a test can call initializeProvider(),
 * shape the file through inspect(), and let the manager's next statement meet that state. This
 * order matters: the first statement that succeeds has already settled the version and the tables.
 * The cases go from creation and the checks at open to transactions, listeners, locking and
 * descriptor use.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TrackingStoreFixture.h"
#include "core/vitals/databaseManager/AppDatabase.h"
#include "core/vitals/databaseManager/AppDatabaseSchema.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/databaseManager/SqlException.h"

using namespace VornCore;
using VornTest::SqliteFileReader;
using VornTest::TrackingStoreTest;

namespace {
const std::string kFactoryTag = "[Vorn>vorn.DatabaseDriverFactory] => ";
}

// Two launches are played in one process: the first initialize() finds no file, the second finds
// the one made by the first statement, and shouldLaunchNewFlow() goes from false to true with it.
TEST_F(TrackingStoreTest, FreshInstallThenFirstStatementThenSecondLaunch) {
    auto manager = initializeProvider();
    ASSERT_TRUE(manager);
    EXPECT_FALSE(DatabaseProvider::shared().shouldLaunchNewFlow());
    EXPECT_EQ(dbPath(), appRoot() + "/Library/Application Support/databases/vorn_tracking.db");
    EXPECT_TRUE(log.contains(kFactoryTag + "Checking database at path: " + dbPath()));
    EXPECT_TRUE(log.contains(kFactoryTag + "Database exists: false"));
    // The directory is made with the driver; the file only at the first statement.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dbPath()).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(dbPath()));

    EXPECT_EQ(manager->trackingDataQueries().getRowCount().executeAsOne(), 0);
    // The version, WAL mode and vacuum mode are stored in the file itself, so a second connection
    // can read what the manager set. It has to come after the statement above, which creates the
    // file.
    auto db = inspect();
    EXPECT_EQ(db->integer("PRAGMA user_version"), 1);
    EXPECT_EQ(db->text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db->integer("PRAGMA auto_vacuum"), 2);  // incremental
    // sqlite_master keeps the CREATE texts and its rowids follow creation order, so this pins both
    // the texts and the order in which the tables are made.
    EXPECT_EQ(db->rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (std::vector<SqliteFileReader::Row>{
                  {"filtered_tracking", AppDatabaseSchema::CREATE_FILTERED_TRACKING},
                  {"tracking_data", AppDatabaseSchema::CREATE_TRACKING_DATA},
                  {"tracking_meta", AppDatabaseSchema::CREATE_TRACKING_META},
              }));
    // Nothing beyond the tables and the UNIQUE constraints' own indices.
    EXPECT_EQ(db->ints("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view') OR "
                       "(type = 'index' AND name NOT LIKE 'sqlite_autoindex_%')"),
              std::vector<int64_t>{0});

    log.clear();
    DatabaseProvider::shared().initialize();
    EXPECT_TRUE(log.contains(kFactoryTag + "Database exists: true"));
    EXPECT_TRUE(DatabaseProvider::shared().shouldLaunchNewFlow());
    EXPECT_NE(DatabaseProvider::shared().getDatabaseManager(), manager);
}

// The other tests here use these constants on both sides, so they would still pass if a text
// changed; the literals catch that. Two parts carry behaviour: UNIQUE on dataHash lets a repeated
// record be skipped, and the two synced indices start at -1 where the other counters start at 0.
TEST_F(TrackingStoreTest, CreateTableTextsAreTheSchemasOwn) {
    EXPECT_STREQ(
        AppDatabaseSchema::CREATE_TRACKING_DATA,
        "CREATE TABLE tracking_data (\n    id INTEGER PRIMARY KEY,\n    trackId INTEGER NOT NULL,\n    "
        "dataHash TEXT NOT NULL UNIQUE,\n    b TEXT NOT NULL,\n    rid TEXT NOT NULL\n)");
    EXPECT_STREQ(
        AppDatabaseSchema::CREATE_FILTERED_TRACKING,
        "CREATE TABLE filtered_tracking (\n    id INTEGER PRIMARY KEY,\n    trackId INTEGER NOT NULL,\n    "
        "dataHash TEXT NOT NULL UNIQUE,\n    b TEXT NOT NULL,\n    rid TEXT NOT NULL\n)");
    EXPECT_STREQ(
        AppDatabaseSchema::CREATE_TRACKING_META,
        "CREATE TABLE tracking_meta (\n    id INTEGER PRIMARY KEY,\n    lastSync INTEGER NOT NULL DEFAULT "
        "0,\n"
        "    localLastSync INTEGER NOT NULL DEFAULT 0,\n    origin INTEGER NOT NULL DEFAULT 0,\n    "
        "trackingIndex INTEGER NOT NULL DEFAULT 0,\n    trFilterExclIndex INTEGER NOT NULL DEFAULT 0,\n    "
        "lastSyncedTrackingIndex INTEGER NOT NULL DEFAULT -1,\n    lastSyncedFilteredTrackingIndex INTEGER "
        "NOT NULL DEFAULT -1\n)");
}

// A stored version up to the current one opens and ends as 1, while a newer one makes the
// statements throw and stays as it was: -3 becomes 1, 1 stays 1, 2 stays 2.
TEST_F(TrackingStoreTest, StoredVersionDecidesTheOpen) {
    struct Case {
        int64_t stored;
        bool opens;
        int64_t versionAfter;
    };
    for (const Case& c : {Case{-3, true, 1}, Case{1, true, 1}, Case{2, false, 2}}) {
        SCOPED_TRACE(c.stored);
        // The rounds share one set-up, so the last round's file has to go; initializeProvider()
        // then makes the directory again.
        std::filesystem::remove_all(std::filesystem::path(dbPath()).parent_path());
        auto manager = initializeProvider();
        {
            auto db = inspect();
            // A file of that version that already holds the tables (its schema is not rebuilt).
            db->exec(std::string(AppDatabaseSchema::CREATE_FILTERED_TRACKING) + ";" +
                     AppDatabaseSchema::CREATE_TRACKING_DATA + ";" + AppDatabaseSchema::CREATE_TRACKING_META +
                     ";" + "PRAGMA user_version = " + std::to_string(c.stored));
        }
        // The second attempt shows that the outcome lasts: a failed open must fail again and not
        // leave a state that lets the next statement through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (c.opens) {
                EXPECT_NO_THROW(manager->trackingDataQueries().getMaxIdForTrackingData().executeAsOne());
                EXPECT_NO_THROW(manager->trackingMetadataQueries().updateLastSyncedTrackingIndexToDb(3, 1));
            } else {
                EXPECT_THROW(manager->trackingDataQueries().getMaxIdForTrackingData().executeAsOne(),
                             SqlException);
                EXPECT_THROW(manager->trackingMetadataQueries().updateLastSyncedTrackingIndexToDb(3, 1),
                             SqlException);
            }
        }
        EXPECT_EQ(inspect()->integer("PRAGMA user_version"), c.versionAfter);
        EXPECT_TRUE(DatabaseDriverFactory().databaseExists());
    }
}

TEST_F(TrackingStoreTest, ANewFileThatAlreadyHoldsATableIsPutAsideWholeAndMadeAgain) {
    // No statement has run yet, so inspect() is what creates the file, with SQLite's default
    // user_version 0. The open then takes the path that creates the tables.
    auto manager = initializeProvider();
    // A stray table in the way of the third CREATE TABLE: the file is not one this SDK made.
    inspect()->exec("CREATE TABLE tracking_meta (x); INSERT INTO tracking_meta VALUES ('stray')");
    // The first two CREATE TABLEs have room and the third meets the stray table. The file is then
    // moved away, a new one is made, and this same statement still gets its answer from it.
    EXPECT_EQ(manager->trackingDataQueries().getRowCount().executeAsOne(), 0);
    auto db = inspect();
    EXPECT_EQ(db->integer("PRAGMA user_version"), 1);
    EXPECT_EQ(db->ints("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), std::vector<int64_t>{3});

    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dbPath()).parent_path()))
        if (e.path().filename().string().rfind("vorn_tracking.db.foreign-", 0) == 0)
            aside.push_back(e.path());
    // One match also means that no companion such as a -wal file lies beside the moved one, since
    // its name would begin the same way.
    ASSERT_EQ(aside.size(), 1u);
    SqliteFileReader old(aside[0].string());
    EXPECT_EQ(old.integer("PRAGMA user_version"), 0);
    EXPECT_EQ(old.text("SELECT x FROM tracking_meta"), "stray");
    // A single schema entry shows that the tables created before the conflict did not stay in the
    // old file.
    EXPECT_EQ(old.ints("SELECT COUNT(*) FROM sqlite_master"), std::vector<int64_t>{1});
    EXPECT_EQ(bridge->exceptions().size(), 1u);
}

// The files are at version 1, so the open creates nothing and judges the tables it finds. A match
// keeps row 7: count 1 and no report. A mismatch gives an empty new file: count 0 and one report.
TEST_F(TrackingStoreTest, ACurrentFileWithAForeignTableIsPutAsideAndAGoodOneKeepsItsRows) {
    struct Case {
        const char* name;
        std::string trackingData;  // the file's tracking_data table
        std::string row;           // one row of it
        bool ours;
    };
    const std::string ownRow = "(id, trackId, dataHash, b, rid) VALUES (7, 7, 'h', 'b', 'r')";
    // Same columns and constraints as the schema's own text but other white space, so a plain
    // comparison of the two texts would reject a good file.
    const std::string ownWithOtherLayout =
        "CREATE TABLE tracking_data (id INTEGER PRIMARY KEY, trackId INTEGER NOT "
        "NULL, dataHash TEXT NOT NULL UNIQUE, b TEXT NOT NULL,\n rid TEXT NOT NULL)";
    for (const Case& c : {Case{"own", AppDatabaseSchema::CREATE_TRACKING_DATA, ownRow, true},
                          Case{"own, laid out otherwise", ownWithOtherLayout, ownRow, true},
                          Case{"foreign", "CREATE TABLE tracking_data (x)", "VALUES (7)", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(std::filesystem::path(dbPath()).parent_path());
        auto manager = initializeProvider();
        // The bridge keeps its reports across the cases, so each case has to count the difference.
        const size_t reportsBefore = bridge->exceptions().size();
        inspect()->exec(std::string(AppDatabaseSchema::CREATE_FILTERED_TRACKING) + ";" + c.trackingData +
                        ";" + AppDatabaseSchema::CREATE_TRACKING_META + "; INSERT INTO tracking_data " +
                        c.row + ";" + "PRAGMA user_version = 1");
        EXPECT_EQ(manager->trackingDataQueries().getRowCount().executeAsOne(), c.ours ? 1 : 0);
        EXPECT_EQ(bridge->exceptions().size() - reportsBefore, c.ours ? 0u : 1u);
    }
}

TEST_F(TrackingStoreTest, TransactionsCommitRollBackAndTellListenersAfterCommit) {
    auto manager = initializeProvider();
    auto& data = manager->trackingDataQueries();
    auto& meta = manager->trackingMetadataQueries();
    std::vector<std::string> told;
    // The query object is a temporary, yet the listener goes on being told, so the registration
    // does not depend on that object's life.
    data.getRowCount().addListener([&] { told.push_back("tracking_data"); });
    auto metaHandle = meta.getTrackingMetadata(1).addListener([&] { told.push_back("tracking_meta"); });

    data.insertOrUpdateTrackingData(0, 0, "a", "b", "r");
    EXPECT_EQ(told, std::vector<std::string>{"tracking_data"});

    told.clear();
    // Both inserts touch tracking_data, and the listener is told once after the commit, not once
    // for each insert.
    manager->database().transaction([&] {
        data.insertOrUpdateTrackingData(1, 1, "b", "b", "r");
        data.insertOrUpdateTrackingData(2, 2, "c", "b", "r");
        // A select inside the transaction sees its uncommitted rows.
        EXPECT_EQ(data.getRowCount().executeAsOne(), 3);
        EXPECT_TRUE(told.empty());
    });
    EXPECT_EQ(told, std::vector<std::string>{"tracking_data"});

    told.clear();
    // The exception leaves transaction() with its own type, and by then both tables are back to
    // their earlier state: ids 0, 1, 2 and no metadata row.
    EXPECT_THROW(manager->database().transaction([&] {
        data.insertOrUpdateTrackingData(3, 3, "d", "b", "r");
        meta.insertOrUpdateTrackingMeta(1, 0, 0, 0, 0, 0, -1, -1);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_FALSE(meta.getTrackingMetadata(1).executeAsOneOrNull());

    // The handle identifies the listener, so a newly made query object can remove it.
    meta.getTrackingMetadata(1).removeListener(metaHandle);
    meta.insertOrUpdateTrackingMeta(1, 0, 0, 0, 0, 0, -1, -1);
    EXPECT_TRUE(told.empty());
}

// RAISE(ROLLBACK) ends the whole transaction inside SQLite and puts the connection back in
// autocommit, where a further insert would commit by itself. The statement after it must therefore
// be refused: "good" is undone, "bad" fails, "late" is not stored, and the table ends empty.
TEST_F(TrackingStoreTest, AStatementAfterSqliteRolledTheTransactionBackFailsInsteadOfCommittingAlone) {
    auto manager = initializeProvider();
    auto& data = manager->trackingDataQueries();
    data.getRowCount().executeAsOne();
    inspect()->exec(
        "CREATE TRIGGER rollback_bad BEFORE INSERT ON tracking_data WHEN NEW.dataHash = 'bad' "
        "BEGIN SELECT RAISE(ROLLBACK, 'rolled back'); END");
    // Starts as true so that the check below fails if the catch block is not reached.
    bool activeAfterFailure = true;
    EXPECT_THROW(manager->database().transaction([&] {
        data.insertOrUpdateTrackingData(0, 0, "good", "b", "r");
        try {
            data.insertOrUpdateTrackingData(1, 1, "bad", "b", "r");
        } catch (const SqlException&) {
            activeAfterFailure = manager->database().isTransactionActive();
        }
        data.insertOrUpdateTrackingData(2, 2, "late", "b", "r");
    }),
                 SqlException);
    EXPECT_FALSE(activeAfterFailure);
    EXPECT_TRUE(ids("tracking_data").empty());
}

// The reader thread is outside the transaction, so it counts 1, the last committed state, and not
// 2. WAL mode allows this, as readers there work beside a writer.
TEST_F(TrackingStoreTest, ReadsOutsideTheTransactionSeeCommittedRowsWithoutWaiting) {
    auto manager = initializeProvider();
    auto& data = manager->trackingDataQueries();
    data.insertOrUpdateTrackingData(0, 0, "a", "b", "r");
    std::atomic<int64_t> seen{-1};
    std::atomic<int64_t> seenById{-1};
    manager->database().transaction([&] {
        data.insertOrUpdateTrackingData(1, 1, "b", "b", "r");
        std::thread reader([&] {
            seen = data.getRowCount().executeAsOne();
            seenById = static_cast<int64_t>(data.fetchTrackingData(-1, 10).executeAsList().size());
        });
        // Joined while the transaction is still open: a reader that waited for the commit would
        // block here for good.
        reader.join();
    });
    EXPECT_EQ(seen.load(), 1);
    EXPECT_EQ(seenById.load(), 1);
}

TEST_F(TrackingStoreTest, AWriteWaitsForAnotherConnectionsLockInsteadOfFailing) {
    auto manager = initializeProvider();
    auto& data = manager->trackingDataQueries();
    // Opens the file and makes its tables first, so that the insert below is what meets the lock.
    data.getRowCount().executeAsOne();
    auto other = inspect();
    other->exec("BEGIN IMMEDIATE");
    std::atomic<bool> releasing{false};
    std::thread release([&] {
        // The other connection keeps its lock a while, so that the write meets it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Set before the COMMIT, because with the reverse order the insert could return while the
        // flag was still false.
        releasing = true;
        other->exec("COMMIT");
    });
    EXPECT_NO_THROW(data.insertOrUpdateTrackingData(0, 0, "a", "b", "r"));
    // No write can succeed while the lock is held: this one returned after its release.
    EXPECT_TRUE(releasing.load());
    release.join();
    EXPECT_EQ(ids("tracking_data"), std::vector<int64_t>{0});
}

TEST_F(TrackingStoreTest, BeforeInitializeTheProviderHoldsNothing) {
    EXPECT_FALSE(DatabaseDriverFactory().databaseExists());
    EXPECT_FALSE(DatabaseProvider::shared().getDatabaseManager());
    EXPECT_FALSE(DatabaseProvider::shared().shouldLaunchNewFlow());
}

TEST_F(TrackingStoreTest, AFileThatCannotBeOpenedLeavesNoConnectionOpenAfterAFailedStatement) {
    // Counts the entries of Linux's /proc/self/fd. The listing's own descriptor is in both counts,
    // so it cancels out in the comparison.
    const auto openDescriptors = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    // A file of a newer schema version is not put aside: every statement fails its open.
    auto manager = initializeProvider();
    inspect()->exec("PRAGMA user_version = 2");
    // One failure comes before the baseline, so that descriptors opened once and then kept are
    // already counted.
    EXPECT_THROW(manager->trackingDataQueries().getRowCount().executeAsOne(), SqlException);
    const size_t before = openDescriptors();
    // A connection left open by each failure would add at least 50 descriptors.
    for (int i = 0; i < 50; ++i)
        EXPECT_THROW(manager->trackingDataQueries().getRowCount().executeAsOne(), SqlException);
    EXPECT_EQ(openDescriptors(), before);
}
