/*
 * Exercises TrackingRepository against a real SQLite file: saving queued entries, cutting the
 * saved ones from the queue, uploading and deleting rows, and reading and writing the metadata
 * row. A save runs as a block on the database executor, which then hands the cut of the queue to
 * the main thread, so tests call drainAll before they look at the file, the queue or the log. Many
 * tests look at the file through a connection of their own, and plant triggers there to make
 * chosen statements fail. The log text is compared word for word, so its odd spacing and wording
 * are part of what is checked. Ids continue from the highest stored id and restart at 0 when a
 * table is emptied, which is why expected ids depend on the earlier steps of a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "TrackingStoreFixture.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/track/TrackingDbDispatcher.h"

using namespace VornCore;
using VornTest::drainAll;
using VornTest::repoLine;
using VornTest::SqliteFileReader;

namespace {

// Helpers shared by the tests below. A test that needs a database calls makeRepository first; the
// tests that need a provider without a manager construct TrackingRepository directly and leave
// `manager` null.
class TrackingRepositoryTest : public VornTest::TrackingStoreTest {
  protected:
    // The provider initialized first, as the engine does.
    std::unique_ptr<TrackingRepository> makeRepository() {
        // Held in the fixture so that a test can reach the same query objects the repository uses,
        // as the transaction count test does to add its listener.
        manager = initializeProvider();
        // Opens the file, so that tests can reach it with their own connection at once.
        manager->trackingDataQueries().getRowCount().executeAsOne();
        // The repository is given no manager here. It depends on the provider having been
        // initialized above; otherwise its operations end with "database is null".
        return std::make_unique<TrackingRepository>();
    }

    // Appends and waits until the save, its cut and its closing line are done.
    void save(TrackingRepository& repo, const std::shared_ptr<TrackingQueue>& queue,
              TableType type = TableType::TRACKING_DATA) {
        // The append returns before the rows are written and before the queue is cut, so without
        // the drain a test would compare a half-finished state.
        repo.appendTrackingDataToDb(queue, type);
        drainAll();
    }

    // Returns the row ids of the next upload batch. No drain is needed, because the read blocks
    // until the callback has run. With no rows the callback is not called and the result is empty,
    // so callers that use front() must know that rows exist.
    std::vector<int64_t> syncIds(TrackingRepository& repo, TableType type = TableType::TRACKING_DATA) {
        std::vector<int64_t> out;
        repo.getTrackingDataForServerSync(type, [&](const std::vector<TrackingEntity>& rows, TableType) {
            for (const auto& r : rows) out.push_back(r.id());
        });
        return out;
    }

    // Reads the synced index from the file, not from the repository's memory. The two can differ:
    // without a metadata row the result is nullopt, while the repository still counts in memory.
    std::optional<std::string> storedSynced(const std::string& column = "lastSyncedTrackingIndex") {
        return inspect()->text("SELECT " + column + " FROM tracking_meta WHERE id = 1");
    }

    // Log lines of the repository without their common prefix, which is obtained by formatting an
    // empty message. A line shorter than the prefix would make substr throw.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string prefix = repoLine("");
        for (const auto& l : repositoryLines()) out.push_back(l.substr(prefix.size()));
        return out;
    }

    // Must match the schema's table names, since the result is pasted into SQL and into trigger
    // names.
    static std::string table(TableType t) {
        return t == TableType::TRACKING_DATA ? "tracking_data" : "filtered_tracking";
    }

    // Assigned by makeRepository, and replaced when a test calls that again in a loop.
    std::shared_ptr<DatabaseManager> manager;
};

}  // namespace

// The emptiness check comes before everything else: there is no "Started" line and no query for
// the highest id.
TEST_F(TrackingRepositoryTest, EmptyQueueOnlyLogs) {
    auto repo = makeRepository();
    auto queue = std::make_shared<TrackingQueue>();
    save(*repo, queue);
    EXPECT_EQ(lines(),
              std::vector<std::string>{"appendTrackingDataToDb Return : dataArray.isEmpty() => true"});
    EXPECT_TRUE(ids("tracking_data").empty());
}

// On an empty table the highest id is null, which sets the index to -1. Three entries then take
// ids 0, 1 and 2, and the closing line reports 2.
TEST_F(TrackingRepositoryTest, FirstAppendNumbersFromZeroAndCutsTheStoredEntries) {
    auto repo = makeRepository();
    auto queue = queueOf(3);
    std::vector<std::string> records;
    // Taken before the save, because the cut empties the queue and the entries could no longer be
    // reached through it.
    for (const auto& e : *queue) records.push_back(e->getCompressedEntryWithRefId(e->rid()));
    save(*repo, queue);

    // The closing line shows size 0, so it is written after the cut and not right after the
    // commit. savedCount stays -1 through an append.
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "appendTrackingDataToDb  Started : tableType => TRACKING_DATA : dataArray.isEmpty() => false "
            ": data.size => 3",
            "getMaxIdForTrackingData : maxId => null",
            "appendTrackingDataToDb Inside TableType.TRACKING_DATA : savedCount => -1 : "
            "lastSavedTrackingIndex => -1 : data.size => 3",
            "appendTrackingDataToDb  Ended : tableType => TRACKING_DATA : dataArray.size => 0 : "
            "lastSavedTrackingIndex => 2 : savedCount => -1",
        }));
    EXPECT_EQ(inspect()->rows("SELECT id, trackId, dataHash, b, rid FROM tracking_data ORDER BY id"),
              (std::vector<SqliteFileReader::Row>{{"0", "0", records[0], "100", "r1"},
                                                  {"1", "1", records[1], "100", "r1"},
                                                  {"2", "2", records[2], "100", "r1"}}));
    // Queue and file are checked together: an entry may leave the queue when its row is stored,
    // otherwise it would be lost or stored again.
    EXPECT_TRUE(queue->empty());
}

// Both tables number their rows independently. The normal save leaves its index at 1, and the
// filtered save still starts at 0.
TEST_F(TrackingRepositoryTest, FilteredAppendLogsItsOwnIndexAndKeepsTheTablesApart) {
    auto repo = makeRepository();
    save(*repo, queueOf(2, "n"));
    // Drops the lines of the first save, so that the exact comparison below covers the filtered
    // save alone.
    log.clear();
    auto filtered = queueOf(3, "f");
    save(*repo, filtered, TableType::TR_FILTER);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "appendTrackingDataToDb  Started : tableType => TR_FILTER : dataArray.isEmpty() => false : "
                  "data.size => 3",
                  "getMaxIdForFilteredTracking : maxId => null",
                  "appendTrackingDataToDb Inside TableType.TR_FILTER : savedCount => -1 : "
                  "lastSavedFilteredTrackingIndex => -1 : data.size => 3",
                  // The closing line prints the tracking_data index, whatever the table.
                  "appendTrackingDataToDb  Ended : tableType => TR_FILTER : dataArray.size => 0 : "
                  "lastSavedTrackingIndex => 1 : savedCount => -1",
              }));
    EXPECT_EQ(ids("filtered_tracking"), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1}));
}

// The number of transactions is the number of entries divided by 150, rounded up: 151 entries need
// a batch of 150 and a batch of 1, and 301 need 150, 150 and 1.
TEST_F(TrackingRepositoryTest, InsertsOneTransactionPer150Entries) {
    auto repo = makeRepository();
    // Atomic because the commits happen on the executor's thread while the test thread resets and
    // reads the counter.
    std::atomic<int> commits{0};
    manager->trackingDataQueries().getRowCount().addListener([&] { ++commits; });
    struct Case {
        size_t entries;
        int transactions;
    };
    int64_t expectedRows = 0;
    // The cases share one table, so the row count runs 1, 151, 302, 602, 903. The sizes sit on
    // both sides of the batch limit.
    for (const Case& c : {Case{1, 1}, Case{150, 1}, Case{151, 2}, Case{300, 2}, Case{301, 3}}) {
        SCOPED_TRACE(c.entries);
        commits = 0;
        // The text differs per case because an identical record is not stored a second time, which
        // would make the row count fall short.
        auto queue = queueOf(c.entries, "batch" + std::to_string(c.entries));
        save(*repo, queue);
        expectedRows += static_cast<int64_t>(c.entries);
        EXPECT_EQ(commits.load(), c.transactions);
        EXPECT_TRUE(queue->empty());
        EXPECT_EQ(inspect()->integer("SELECT COUNT(*) FROM tracking_data"), expectedRows);
        // Ids have no gaps across batches and saves: after the last case 903 rows end at id 902.
        EXPECT_EQ(inspect()->integer("SELECT MAX(id) FROM tracking_data"), expectedRows - 1);
    }
}

// The row id keeps growing while trackId is the id modulo 10000: id 10000 gives trackId 0, and
// 10001 gives 1.
TEST_F(TrackingRepositoryTest, TrackIdsWrapAtTenThousand) {
    auto repo = makeRepository();
    // Seeding one high row stands in for ten thousand inserts, since the save reads the highest id
    // from the table before it numbers its entries.
    inspect()->exec(
        "INSERT INTO tracking_data (id, trackId, dataHash, b, rid) VALUES (9999, 9999, 'seed', '1', 'r')");
    save(*repo, queueOf(2));
    EXPECT_EQ(inspect()->rows("SELECT id, trackId FROM tracking_data WHERE id > 9999 ORDER BY id"),
              (std::vector<SqliteFileReader::Row>{{"10000", "0"}, {"10001", "1"}}));
}

// The second "same" is given id 1 but adds no row, so "next" lands on id 2. Gaps in the ids are
// therefore normal, and code must not derive a row count from them.
TEST_F(TrackingRepositoryTest, IdenticalRecordsStoreOneRowAndUseBothIds) {
    auto repo = makeRepository();
    auto queue = std::make_shared<TrackingQueue>(
        TrackingQueue{makeEntry("same"), makeEntry("same"), makeEntry("next")});
    save(*repo, queue);
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 2}));
    // A duplicate counts as saved. If it stayed queued, it would be offered again at each save
    // without ever producing a row.
    EXPECT_TRUE(queue->empty());
}

// The append copies the queue before it returns, and the cut removes just what was copied.
// Clearing the whole queue instead would lose the late entry.
TEST_F(TrackingRepositoryTest, EntriesQueuedAfterTheCopyStay) {
    auto repo = makeRepository();
    auto queue = queueOf(3);
    repo->appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
    auto late = makeEntry("late");
    // Pushed before drainAll, while the cut still waits for the main thread, so the queue really
    // changes between copy and cut.
    queue->push_back(late);
    drainAll();
    EXPECT_EQ(*queue, TrackingQueue{late});
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2}));
}

// A second append during a save must not copy A, B and C again while they are still queued. It is
// remembered and runs after the cut, when the queue holds just the entries that came later.
TEST_F(TrackingRepositoryTest, ASaveAskedForWhileOneIsInFlightTakesOnlyWhatThatOneDidNotTake) {
    auto repo = makeRepository();
    auto queue = queueOf(3);
    repo->appendTrackingDataToDb(queue, TableType::TRACKING_DATA);  // takes A, B, C
    // The flag is already set when the append returns, which is how the next append knows that it
    // has to wait.
    EXPECT_TRUE(repo->isSaving(TableType::TRACKING_DATA));
    auto d = makeEntry("d");
    queue->push_back(d);
    repo->appendTrackingDataToDb(queue, TableType::TRACKING_DATA);  // runs again after the cut
    auto e = makeEntry("e");
    // No append is asked for after this entry, yet it is stored: the remembered save copies the
    // queue when it runs, not when it was requested.
    queue->push_back(e);
    drainAll();
    // Every entry stored once, with consecutive ids: no id went to a second copy of A, B or C.
    EXPECT_TRUE(queue->empty());
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    // Two runs and not three: one for A, B and C, one for both later entries.
    EXPECT_EQ(log.matching("appendTrackingDataToDb  Started").size(), 2u);
    EXPECT_FALSE(repo->isSaving(TableType::TRACKING_DATA));
}

// RAISE(ROLLBACK) ends the whole transaction in SQLite, so a single bad entry takes its batch with
// it. The 450 entries form three batches, and entry 200 lies in the second one (150 to 299).
TEST_F(TrackingRepositoryTest, ARolledBackBatchStaysQueuedWhileTheOthersAreStored) {
    for (TableType type : kTableTypes) {
        SCOPED_TRACE(toString(type));
        auto repo = makeRepository();
        log.clear();
        auto queue = queueOf(450, "t" + toString(type));
        // The trigger recognizes the entry by its stored text, so this must be built with the same
        // ref id that the save uses for it.
        const std::string bad = (*queue)[200]->getCompressedEntryWithRefId("r1");
        inspect()->exec("CREATE TRIGGER IF NOT EXISTS fail_" + table(type) + " BEFORE INSERT ON " +
                        table(type) + " WHEN NEW.dataHash = '" + bad +
                        "' BEGIN SELECT RAISE(ROLLBACK, 'disk went away'); END");
        // Copied before the save changes the queue. These 150 entries, in this order, are what
        // must remain.
        const TrackingQueue secondBatch(queue->begin() + 150, queue->begin() + 300);
        const size_t exceptionsBefore = bridge->exceptions().size();
        save(*repo, queue, type);

        const std::string line = type == TableType::TRACKING_DATA ? "Transaction failed for batch: "
                                                                  : "Transaction failed for filtered batch: ";
        EXPECT_TRUE(log.contains(repoLine(line + "VornCore::SqlException: disk went away")));
        // The host gets one report for the failed batch, not one for each of its 150 entries.
        EXPECT_EQ(bridge->exceptions().size(), exceptionsBefore + 1);
        EXPECT_EQ(*queue, secondBatch);
        auto stored = ids(table(type));
        ASSERT_EQ(stored.size(), 300u);
        // The first batch holds ids 0 to 149. The second used 150 to 200 before it failed, so the
        // third starts at 201 and ends at 201 + 149 = 350.
        EXPECT_EQ(stored[149], 149);
        // The ids the rolled-back batch used up to its failing entry stay used.
        EXPECT_EQ(stored[150], 201);
        EXPECT_EQ(stored.back(), 350);
    }
}

// RAISE(ABORT) undoes just the one insert and leaves the transaction open, unlike the rollback
// case above. The loop goes on with the third entry, and the batch commits.
TEST_F(TrackingRepositoryTest, AFailedEntryIsSkippedInsideACommittedBatch) {
    for (TableType type : kTableTypes) {
        SCOPED_TRACE(toString(type));
        auto repo = makeRepository();
        auto queue = queueOf(3, "s" + toString(type));
        const std::string bad = (*queue)[1]->getCompressedEntryWithRefId("r1");
        inspect()->exec("CREATE TRIGGER IF NOT EXISTS skip_" + table(type) + " BEFORE INSERT ON " +
                        table(type) + " WHEN NEW.dataHash = '" + bad +
                        "' BEGIN SELECT RAISE(ABORT, 'bad entry'); END");
        save(*repo, queue, type);
        const std::string line = type == TableType::TRACKING_DATA
                                     ? "Error processing single tracking entry: "
                                     : "Error processing single filtered tracking entry: ";
        EXPECT_TRUE(log.contains(repoLine(line + "VornCore::SqlException: bad entry")));
        // The failing entry used up id 1, so the entry after it keeps id 2.
        EXPECT_EQ(ids(table(type)), (std::vector<int64_t>{0, 2}));
        // The entry whose insert failed stays queued for the next save.
        EXPECT_EQ(queue->size(), 1u);
        EXPECT_EQ((*queue)[0]->getCompressedEntryWithRefId("r1"), bad);
        // A partly successful save still counts as failing as long as one of its entries could not
        // be stored.
        EXPECT_TRUE(repo->isSaveFailing(type));
    }
}

// A commit that succeeds does not prove that rows were stored. The cut has to follow the result of
// each insert, or a save like this one would throw away all 300 entries.
TEST_F(TrackingRepositoryTest, WhenEveryInsertFailsNothingLeavesTheQueueAndALaterSaveStoresItOnce) {
    auto repo = makeRepository();
    // 300 entries make two batches, so the check covers more than the first transaction.
    auto queue = queueOf(300);
    const TrackingQueue original = *queue;
    // As a read-only file, an I/O error or a locked file does: each insert fails, the commit works.
    inspect()->exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON tracking_data BEGIN SELECT RAISE(ABORT, 'readonly'); END");
    save(*repo, queue);
    // Compares content and order: failed entries must keep their places, so that a later save
    // stores them in the order they were queued.
    EXPECT_EQ(*queue, original);
    EXPECT_TRUE(ids("tracking_data").empty());

    inspect()->exec("DROP TRIGGER refuse");
    save(*repo, queue);
    EXPECT_TRUE(queue->empty());
    EXPECT_EQ(inspect()->integer("SELECT COUNT(*) FROM tracking_data"), 300);
    // One save without failures clears the failing state.
    EXPECT_FALSE(repo->isSaveFailing(TableType::TRACKING_DATA));
}

// The size limit is meant for queues that cannot be stored. With a working database a longer queue
// is saved completely and no entry is dropped first.
TEST_F(TrackingRepositoryTest, AHealthyQueueLargerThanTheCapIsStoredWhole) {
    auto repo = makeRepository();
    auto queue = queueOf(TrackingRepository::MAX_QUEUED_ENTRIES + 500);
    save(*repo, queue);
    EXPECT_TRUE(queue->empty());
    EXPECT_EQ(inspect()->integer("SELECT COUNT(*) FROM tracking_data"),
              static_cast<int64_t>(TrackingRepository::MAX_QUEUED_ENTRIES + 500));
    EXPECT_TRUE(log.matching("Dropped").empty());
    // The counter is checked besides the log, since a drop could otherwise go unnoticed if its
    // line were worded differently.
    EXPECT_EQ(repo->droppedEntries(TableType::TRACKING_DATA), 0u);
}

// The server already has these rows, so sending them again would duplicate them. After a failed
// delete the repository therefore has to skip them in uploads and remember that they still need
// deleting.
TEST_F(TrackingRepositoryTest, AFailedDeleteOfAnAcknowledgedBatchIsSkippedByUploadsAndRetriedAtTheNextSave) {
    auto repo = makeRepository();
    save(*repo, queueOf(600));
    // A null callback is allowed. The returned bound names the rows that were read and is what an
    // acknowledgement is later given. Of 600 rows it covers the first 500, ids 0 to 499.
    const TrackingBatchBound first = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
    ASSERT_EQ(first.rowIds.size(), 500u);
    // Refuses every delete on the table, so both the acknowledgement and the retry by the next
    // upload fail.
    inspect()->exec(
        "CREATE TRIGGER full BEFORE DELETE ON tracking_data BEGIN SELECT RAISE(ABORT, "
        "'database or disk is full'); END");
    const size_t exceptionsBefore = bridge->exceptions().size();
    repo->deleteAcknowledgedTrackingData(first, 500);
    drainAll();
    EXPECT_TRUE(
        log.contains(repoLine("Exception when deleteAcknowledgedTrackingData to DB. VornCore::SqlException: "
                              "database or disk is full")));
    EXPECT_EQ(bridge->exceptions().size(), exceptionsBefore + 1);
    // Nothing was deleted, although the acknowledgement has been accepted.
    EXPECT_EQ(inspect()->integer("SELECT COUNT(*) FROM tracking_data"), 600);

    // The next upload starts after the acknowledged rows (and tries their delete first, in vain).
    const auto next = syncIds(*repo);
    ASSERT_EQ(next.size(), 100u);
    EXPECT_EQ(next.front(), 500);

    // Space again: the next save deletes the acknowledged rows and nothing else.
    inspect()->exec("DROP TRIGGER full");
    // A metadata write is enough to start the retry; no new entries are needed. The values passed
    // here do not matter to the test.
    repo->updateTrackingMetadata(0, 0, 1, 0, 0);
    drainAll();
    EXPECT_EQ(inspect()->integer("SELECT COUNT(*) FROM tracking_data"), 100);
    // Row 500 survives: the retry removes the remembered rows 0 to 499 and not simply the oldest
    // rows up to some newer limit.
    EXPECT_EQ(inspect()->integer("SELECT MIN(id) FROM tracking_data"), 500);
    EXPECT_EQ(syncIds(*repo).front(), 500);
}

// The synced index moves by the count: -1 + 3 = 2. Rows up to id 2 are deleted, and as the highest
// id, 4, is above that, the index is kept and stored.
TEST_F(TrackingRepositoryTest, DeleteRemovesTheOldestRowsAndStoresTheSyncedIndex) {
    auto repo = makeRepository();
    save(*repo, queueOf(5));
    // Creates the metadata row. Without it the new index would stay in memory and there would be
    // nothing for storedSynced to read.
    repo->updateTrackingMetadata(1, 2, 3, 4, 5);
    drainAll();
    log.clear();
    repo->deleteTrackingDataFromDb(3, TableType::TRACKING_DATA);
    drainAll();
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "deleteTrackingDataFromDb 1: lastSyncedTrackingIndex => -1 : savedCount => 3",
                  "deleteTrackingDataFromDb 2: lastSyncedTrackingIndex => 2 : savedCount => 3",
                  "getMaxIdForTrackingData : maxId => 4",
                  "deleteTrackingDataFromDb 3: lastSyncedTrackingIndex => 2 : getMaxIdForTrackingData => 4",
                  "getMaxIdForTrackingData : maxId => 4",
              }));
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(storedSynced(), "2");
    EXPECT_EQ(syncIds(*repo), (std::vector<int64_t>{3, 4}));
}

// Deleting 2 moves the index to 1. A further 7 would give 8, past the highest id 4, so the table
// is emptied and the index returns to -1. If it stayed at 8, the new rows 0 and 1 would lie below
// it and would not be uploaded.
TEST_F(TrackingRepositoryTest, DeletingEveryRowRestartsTheIds) {
    for (TableType type : kTableTypes) {
        SCOPED_TRACE(toString(type));
        auto repo = makeRepository();
        save(*repo, queueOf(5, "x" + toString(type)), type);
        repo->updateTrackingMetadata(0, 0, 0, 0, 0);
        repo->deleteTrackingDataFromDb(2, type);
        drainAll();
        repo->deleteTrackingDataFromDb(7, type);
        drainAll();
        EXPECT_TRUE(ids(table(type)).empty());
        EXPECT_EQ(storedSynced(type == TableType::TRACKING_DATA ? "lastSyncedTrackingIndex"
                                                                : "lastSyncedFilteredTrackingIndex"),
                  "-1");
        // A new text for these entries and a fresh numbering: the first id is 0 again because the
        // table has no highest id to continue from.
        save(*repo, queueOf(2, "y" + toString(type)), type);
        EXPECT_EQ(ids(table(type)), (std::vector<int64_t>{0, 1}));
        EXPECT_EQ(syncIds(*repo, type), (std::vector<int64_t>{0, 1}));
    }
}

// The filtered path leaves out the numbered delete lines that the tracking_data path writes, yet
// moves its index the same way: -1 + 3 = 2, leaving rows 3 and 4.
TEST_F(TrackingRepositoryTest, FilteredDeleteWritesOnlyTheMaximumIdLine) {
    auto repo = makeRepository();
    save(*repo, queueOf(5), TableType::TR_FILTER);
    log.clear();
    repo->deleteTrackingDataFromDb(3, TableType::TR_FILTER);
    drainAll();
    EXPECT_EQ(lines(), std::vector<std::string>{"getMaxIdForFilteredTracking : maxId => 4"});
    EXPECT_EQ(ids("filtered_tracking"), (std::vector<int64_t>{3, 4}));
}

// The count is checked before any query, so neither a "1:" line nor a highest id is logged. A
// negative count would otherwise move the synced index backwards.
TEST_F(TrackingRepositoryTest, DeleteCountBelowOneDeletesNothing) {
    auto repo = makeRepository();
    save(*repo, queueOf(3));
    for (int32_t count : {0, -1, -500}) {
        log.clear();
        repo->deleteTrackingDataFromDb(count, TableType::TRACKING_DATA);
        drainAll();
        EXPECT_EQ(lines(), std::vector<std::string>{"deleteTrackingDataFromDb Return : savedCount => " +
                                                    std::to_string(count)});
    }
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2}));
}

// The rows and the stored index change in one transaction. If the rows went without the index, or
// the index moved without the rows, the next upload would start at the wrong place.
TEST_F(TrackingRepositoryTest, AFailedDeleteRollsBackRowsAndIndexTogether) {
    auto repo = makeRepository();
    save(*repo, queueOf(5));
    // The trigger below fires on an update of an existing row, so the metadata row has to exist
    // before it is planted.
    repo->updateTrackingMetadata(0, 0, 0, 0, 0);
    drainAll();
    inspect()->exec(
        "CREATE TRIGGER no_update BEFORE UPDATE ON tracking_meta BEGIN SELECT RAISE(ABORT, 'no update'); "
        "END");
    repo->deleteTrackingDataFromDb(3, TableType::TRACKING_DATA);
    drainAll();
    EXPECT_TRUE(log.contains(
        repoLine("Exception when deleteTrackingDataFromDb to DB. VornCore::SqlException: no update")));
    EXPECT_EQ(bridge->exceptions(), std::vector<std::string>{"VornCore::SqlException: no update"});
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(storedSynced(), "-1");
    inspect()->exec("DROP TRIGGER no_update");
    // Nothing was skipped: the next upload reads from the first row again.
    EXPECT_EQ(syncIds(*repo).front(), 0);
}

// Two uploads overlap: the small one carries the first 300 rows, the large one those 300 and 200
// more. Deleting by count would remove 800 rows and take the last 50, which were never sent.
// Deleting by row id leaves those 50 in either order of replies.
TEST_F(TrackingRepositoryTest, AcknowledgedBatchesDeleteOnlyTheirOwnStoredRows) {
    struct Case {
        const char* name;
        bool firstBatchFirst;
    };
    for (const Case& c :
         {Case{"small batch acknowledged first", true}, Case{"large batch acknowledged first", false}}) {
        SCOPED_TRACE(c.name);
        auto repo = makeRepository();
        // Empties the table, so that this case counts its own rows whatever an earlier case left.
        inspect()->exec("DELETE FROM tracking_data");
        save(*repo, queueOf(300, std::string("a") + c.name));
        auto small = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
        save(*repo, queueOf(200, std::string("b") + c.name));
        // Starts at the same row as the first read, because the synced index moves on
        // acknowledgement and not on reading.
        auto large = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
        save(*repo, queueOf(50, std::string("c") + c.name));
        ASSERT_EQ(small.rowIds.size(), 300u);
        ASSERT_EQ(large.rowIds.size(), 500u);
        if (c.firstBatchFirst) {
            repo->deleteAcknowledgedTrackingData(small, 300);
            repo->deleteAcknowledgedTrackingData(large, 500);
        } else {
            repo->deleteAcknowledgedTrackingData(large, 500);
            repo->deleteAcknowledgedTrackingData(small, 300);
        }
        drainAll();
        auto left = ids("tracking_data");
        ASSERT_EQ(left.size(), 50u);
        // The first row left is the one right after the large batch, so nothing unsent was deleted
        // and nothing sent remains.
        EXPECT_EQ(left.front(), large.rowIds.back() + 1);
        EXPECT_EQ(storedSynced(), std::nullopt);  // no metadata row yet: nothing stored
        EXPECT_EQ(syncIds(*repo).front(), left.front());
    }
}

// Both batches name rows 0 to 299. The second acknowledgement finds none of them left, so it must
// neither touch rows 300 and 301 nor move the index from 299 to 599.
TEST_F(TrackingRepositoryTest, OverlappingUploadsOfTheSameRowsDeleteThemOnce) {
    auto repo = makeRepository();
    save(*repo, queueOf(300));
    repo->updateTrackingMetadata(0, 0, 0, 0, 0);
    auto first = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
    auto second = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
    save(*repo, queueOf(2, "later"));
    repo->deleteAcknowledgedTrackingData(first, 300);
    drainAll();
    repo->deleteAcknowledgedTrackingData(second, 300);
    drainAll();
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{300, 301}));
    EXPECT_EQ(storedSynced(), "299");
}

// The count comes from a server reply and may not fit the batch. For a batch of three rows, 10 is
// treated as 3, and 0 or less deletes nothing. Taken literally, 10 would also remove the two rows
// saved after the read.
TEST_F(TrackingRepositoryTest, AcknowledgementCountsAreBoundedByTheBatch) {
    struct Case {
        const char* name;
        int32_t count;
        std::vector<int64_t> left;
    };
    const std::vector<Case> cases = {
        {"more than the batch carried", 10, {3, 4}},
        {"one row (a reply with success false)", 1, {1, 2, 3, 4}},
        {"zero", 0, {0, 1, 2, 3, 4}},
        {"negative", -3, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto repo = makeRepository();
        inspect()->exec("DELETE FROM tracking_data");
        save(*repo, queueOf(3, c.name));
        auto batch = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
        save(*repo, queueOf(2, std::string("after ") + c.name));
        repo->deleteAcknowledgedTrackingData(batch, c.count);
        drainAll();
        EXPECT_EQ(ids("tracking_data"), c.left);
    }
}

// Ids restart when the table is emptied, so the old batch and the new rows both carry ids 0, 1 and
// 2. Row ids alone cannot tell them apart; an acknowledgement has to be recognized as older than
// the emptying, or it would delete rows that were never sent.
TEST_F(TrackingRepositoryTest, AnAcknowledgementFromBeforeTheTableEmptiedDeletesNothing) {
    auto repo = makeRepository();
    save(*repo, queueOf(3, "old"));
    auto stale = repo->getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
    repo->deleteTrackingDataFromDb(3, TableType::TRACKING_DATA);  // empties the table
    drainAll();
    save(*repo, queueOf(3, "new"));
    ASSERT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2}));
    repo->deleteAcknowledgedTrackingData(stale, 3);
    drainAll();
    EXPECT_EQ(ids("tracking_data"), (std::vector<int64_t>{0, 1, 2}));
}

// A read that finds no row resets both synced indices to -1 in memory. The deletion below first
// moves one to 1, so that the reset can be seen.
TEST_F(TrackingRepositoryTest, MetadataReadWithoutRowCallsNothingAndForgetsTheIndices) {
    auto repo = makeRepository();
    save(*repo, queueOf(4));
    repo->deleteTrackingDataFromDb(2, TableType::TRACKING_DATA);  // synced index 1 in memory only
    int calls = 0;
    repo->fetchTrackingMetadata([&](int64_t, int64_t, int32_t, int32_t, int32_t) { ++calls; });
    drainAll();
    EXPECT_EQ(calls, 0);
    // The indices are not readable directly. The first line of the next metadata write prints
    // them, so the log is emptied to put that line in front.
    log.clear();
    repo->updateTrackingMetadata(0, 0, 0, 0, 0);
    drainAll();
    EXPECT_EQ(
        lines().front(),
        "updateTrackingMetadata 1: lastSyncedTrackingIndex => -1 : lastSyncedFilteredTrackingIndex => -1");
}

// The columns are 64 bits wide while three callback parameters are 32 bits. Just the low 32 bits
// arrive: 4294967297 is 2^32 + 1 and gives 1, and -4294967295 is -2^32 + 1 and also gives 1.
TEST_F(TrackingRepositoryTest, MetadataReadHandsTheRowToTheCallbackOnTheExecutor) {
    auto repo = makeRepository();
    inspect()->exec(
        "INSERT INTO tracking_meta VALUES (1, 1700000000, 1700000005, 4294967297, 12, -4294967295, 7, 3)");
    std::vector<std::string> calls;
    bool onExecutor = false;
    repo->fetchTrackingMetadata([&](int64_t lastSync, int64_t localLastSync, int32_t origin,
                                    int32_t trackingIndex, int32_t trFilterExclIndex) {
        onExecutor = TrackingDbDispatcher::trackingDbDispatcher().isCurrent();
        calls.push_back(std::to_string(lastSync) + " " + std::to_string(localLastSync) + " " +
                        std::to_string(origin) + " " + std::to_string(trackingIndex) + " " +
                        std::to_string(trFilterExclIndex));
    });
    drainAll();
    EXPECT_EQ(calls, std::vector<std::string>{"1700000000 1700000005 1 12 1"});
    EXPECT_TRUE(onExecutor);
    log.clear();
    repo->updateTrackingMetadata(0, 0, 0, 0, 0);
    drainAll();
    // The last two columns do not reach the callback. They are loaded into the repository as its
    // synced indices, which this line shows as 7 and 3.
    EXPECT_EQ(
        lines().front(),
        "updateTrackingMetadata 1: lastSyncedTrackingIndex => 7 : lastSyncedFilteredTrackingIndex => 3");
}

// The first write inserts the row with id 1. Its last two columns come from the repository's own
// indices, still -1, and not from the caller.
TEST_F(TrackingRepositoryTest, MetadataWriteCreatesRowOne) {
    auto repo = makeRepository();
    repo->updateTrackingMetadata(1700000000, 1700000100, 42, 9999, 17);
    drainAll();
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "updateTrackingMetadata 1: lastSyncedTrackingIndex => -1 : lastSyncedFilteredTrackingIndex => -1",
            "updateTrackingMetadata 2: lastSyncedTrackingIndex => -1 : lastSyncedFilteredTrackingIndex => -1 "
            ": lastSync => 1700000000 : localLastSync => 1700000100 : origin => 42 : trackingIndex => 9999 "
            ": trFilterExclIndex => 17",
        }));
    EXPECT_EQ(inspect()->rows("SELECT * FROM tracking_meta"),
              (std::vector<SqliteFileReader::Row>{
                  {"1", "1700000000", "1700000100", "42", "9999", "17", "-1", "-1"}}));
}

// Blocks run in the order in which they were queued, so the read sees 5 even though the write of 9
// is requested before the read has run.
TEST_F(TrackingRepositoryTest, TheStartUpReadComesBeforeALaterWrite) {
    auto repo = makeRepository();
    repo->updateTrackingMetadata(5, 5, 5, 5, 5);
    drainAll();
    std::vector<int32_t> read;
    repo->fetchTrackingMetadata(
        [&](int64_t, int64_t, int32_t, int32_t trackingIndex, int32_t) { read.push_back(trackingIndex); });
    repo->updateTrackingMetadata(9, 9, 9, 9, 9);
    drainAll();
    EXPECT_EQ(read, std::vector<int32_t>{5});
    EXPECT_EQ(inspect()->integer("SELECT trackingIndex FROM tracking_meta WHERE id = 1"), 9);
}

// Writes of the metadata row queued while the executor is busy: a write that nothing was queued
// after takes the values of the next one (one commit), but never across a read queued between.
TEST_F(TrackingRepositoryTest, QueuedMetadataWritesMergeUnlessABlockCameBetween) {
    auto repo = makeRepository();
    // Finishes earlier work first, so that the block below is the one that occupies the executor.
    drainAll();
    std::promise<void> release;
    // A shared_future can be copied into the lambda, which a plain future does not allow.
    std::shared_future<void> released = release.get_future().share();
    TrackingDbDispatcher::withDb([released] { released.wait(); });  // holds the executor
    repo->updateTrackingMetadata(1, 1, 1, 1, 1);
    repo->updateTrackingMetadata(2, 2, 2, 2, 2);
    repo->updateTrackingMetadata(3, 3, 3, 3, 3);
    std::vector<int32_t> read;
    // This read splits the writes into two groups. Were 3 merged with the later ones, the read
    // would return 5, a value that was written after it was asked for.
    repo->fetchTrackingMetadata(
        [&](int64_t, int64_t, int32_t, int32_t trackingIndex, int32_t) { read.push_back(trackingIndex); });
    repo->updateTrackingMetadata(4, 4, 4, 4, 4);
    repo->updateTrackingMetadata(5, 5, 5, 5, 5);
    log.clear();
    // Has to come before drainAll, which would otherwise wait for a block that waits for this
    // promise.
    release.set_value();
    drainAll();
    EXPECT_EQ(read, std::vector<int32_t>{3});
    EXPECT_EQ(inspect()->integer("SELECT trackingIndex FROM tracking_meta WHERE id = 1"), 5);
    // Five requests end as two writes: 1, 2 and 3 become 3, and 4 and 5 become 5.
    const auto writes = log.matching("updateTrackingMetadata 2: ");
    ASSERT_EQ(writes.size(), 2u);
    // The trailing space keeps 3 from matching a longer number, and the small t keeps
    // lastSyncedTrackingIndex from matching.
    EXPECT_NE(writes[0].find("trackingIndex => 3 "), std::string::npos) << writes[0];
    EXPECT_NE(writes[1].find("trackingIndex => 5 "), std::string::npos) << writes[1];
}

TEST_F(TrackingRepositoryTest, UploadReadGivesAtMost500RowsAboveTheSyncedIndex) {
    auto repo = makeRepository();
    {
        auto db = inspect();
        // One transaction spares a commit for each of the 600 inserts. It must be committed before
        // the repository reads, since another connection does not see uncommitted rows.
        db->exec("BEGIN");
        for (int id = 0; id < 600; ++id) {
            db->exec("INSERT INTO tracking_data VALUES (" + std::to_string(id) + ", " + std::to_string(id) +
                     ", 'h" + std::to_string(id) + "', 'b', 'r')");
        }
        db->exec("COMMIT");
    }
    std::vector<TrackingEntity> rows;
    bool onExecutor = false;
    auto bound = repo->getTrackingDataForServerSync(
        TableType::TRACKING_DATA, [&](const std::vector<TrackingEntity>& r, TableType type) {
            onExecutor = TrackingDbDispatcher::trackingDbDispatcher().isCurrent();
            EXPECT_EQ(type, TableType::TRACKING_DATA);
            rows = r;
        });
    // Checked without a drain: the callback runs on the executor, but the call does not return
    // until it has finished, so the locals captured by reference are already filled.
    EXPECT_TRUE(onExecutor);
    // With the synced index at -1 the read starts at id 0 and stops at its limit, so ids 500 to
    // 599 wait for a later batch.
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.front(), TrackingEntity(0, 0, "h0", "b", "r"));
    EXPECT_EQ(rows.back().id(), 499);
    EXPECT_EQ(bound.rowIds.size(), 500u);
    EXPECT_EQ(bound.rowIds.back(), 499);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"getTrackingDataForServerSync 1: lastSyncedTrackingIndex => -1",
                                        "getTrackingDataForServerSync 2: batch.size => 500 : table type : "
                                        "TRACKING_DATA"}));

    inspect()->exec("DELETE FROM tracking_data");
    log.clear();
    int calls = 0;
    for (TableType type : kTableTypes) {
        // An empty result skips the callback and returns an empty bound. For TR_FILTER the log has
        // no "1:" line, so three lines cover the two calls.
        auto none = repo->getTrackingDataForServerSync(
            type, [&](const std::vector<TrackingEntity>&, TableType) { ++calls; });
        EXPECT_TRUE(none.empty());
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "getTrackingDataForServerSync 1: lastSyncedTrackingIndex => -1",
                           "getTrackingDataForServerSync 2: batch.size => 0 : table type : TRACKING_DATA",
                           "getTrackingDataForServerSync 2: batch.size => 0 : table type : TR_FILTER",
                       }));
}

// After the oldest row is deleted, ids 1 to 4 remain, and the newest three come back in descending
// order, the reverse of the upload read.
TEST_F(TrackingRepositoryTest, NewestRowsComeHighestFirstWhateverTheSyncedIndex) {
    auto repo = makeRepository();
    save(*repo, queueOf(5));
    repo->deleteTrackingDataFromDb(1, TableType::TRACKING_DATA);
    drainAll();
    log.clear();
    std::vector<int64_t> got;
    repo->getLastXTracking(3, TableType::TRACKING_DATA, [&](const std::vector<TrackingEntity>& rows) {
        for (const auto& r : rows) got.push_back(r.id());
    });
    EXPECT_EQ(got, (std::vector<int64_t>{4, 3, 2}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "getLastXTracking count : 3 : table type : TRACKING_DATA",
                           "getLastXTracking count : 3 : batch.size 3 : table type : TRACKING_DATA"}));
    int filteredCalls = 0;
    repo->getLastXTracking(3, TableType::TR_FILTER,
                           [&](const std::vector<TrackingEntity>&) { ++filteredCalls; });
    // An empty table means no callback at all, not a callback with an empty list.
    EXPECT_EQ(filteredCalls, 0);
}

// The executor must not wait for the main thread to do the cut. Here the main thread is itself
// waiting for the executor, so a blocking handover would hang both.
TEST_F(TrackingRepositoryTest, TheMainThreadCanWaitForAReadWhileACutIsPending) {
    auto repo = makeRepository();
    auto queue = queueOf(3);
    repo->appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
    size_t seen = 0;
    // Blocks the main thread; the save's block ran first and handed its cut to the main thread.
    repo->getLastXTracking(10, TableType::TRACKING_DATA,
                           [&](const std::vector<TrackingEntity>& rows) { seen = rows.size(); });
    EXPECT_EQ(seen, 3u);
    // The rows are already in the table while the entries are still queued. Code on the main
    // thread has to expect this overlap until the cut has run.
    EXPECT_EQ(queue->size(), 3u);
    drainAll();
    EXPECT_TRUE(queue->empty());
}

// An exception from a callback must not reach the caller or stop the executor. Each one is
// reported to the host, in the order the operations ran.
TEST_F(TrackingRepositoryTest, FailingCallbacksAreReportedAndEndOnlyTheirOperation) {
    auto repo = makeRepository();
    save(*repo, queueOf(2));
    repo->updateTrackingMetadata(0, 0, 0, 0, 0);
    auto bound = repo->getTrackingDataForServerSync(
        TableType::TRACKING_DATA,
        [](const std::vector<TrackingEntity>&, TableType) { throw std::runtime_error("upload callback"); });
    // The bound is returned even though the callback threw, so it still names the two rows that
    // were read.
    EXPECT_EQ(bound.rowIds.size(), 2u);
    repo->getLastXTracking(2, TableType::TRACKING_DATA, [](const std::vector<TrackingEntity>&) {
        throw std::runtime_error("newest callback");
    });
    repo->fetchTrackingMetadata(
        [](int64_t, int64_t, int32_t, int32_t, int32_t) { throw std::runtime_error("meta callback"); });
    drainAll();
    EXPECT_TRUE(log.contains(
        repoLine("Exception when getTrackingDataForServerSync. std::runtime_error: upload callback")));
    EXPECT_TRUE(log.contains(
        repoLine("Exception when fetchTrackingMetadata from DB. std::runtime_error: meta callback")));
    EXPECT_TRUE(log.matching("newest callback").empty());  // only reported
    EXPECT_EQ(bridge->exceptions(), (std::vector<std::string>{"std::runtime_error: upload callback",
                                                              "std::runtime_error: newest callback",
                                                              "std::runtime_error: meta callback"}));
    // The executor goes on.
    save(*repo, queueOf(1, "after"));
    EXPECT_EQ(ids("tracking_data").size(), 3u);
}

// The order of the checks shows in the log: an empty queue and a count below one are reported
// before the missing database is. getLastXTracking returns silently, so eight calls leave seven
// lines.
TEST_F(TrackingRepositoryTest, WithoutADatabaseEveryOperationOnlyLogsItsReturnLine) {
    TrackingRepository repo;  // the provider holds no manager yet
    auto queue = queueOf(2);
    int calls = 0;
    repo.appendTrackingDataToDb(std::make_shared<TrackingQueue>(), TableType::TRACKING_DATA);
    repo.appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
    repo.deleteTrackingDataFromDb(0, TableType::TRACKING_DATA);
    repo.deleteTrackingDataFromDb(3, TableType::TRACKING_DATA);
    repo.updateTrackingMetadata(1, 2, 3, 4, 5);
    repo.fetchTrackingMetadata([&](int64_t, int64_t, int32_t, int32_t, int32_t) { ++calls; });
    auto bound = repo.getTrackingDataForServerSync(
        TableType::TRACKING_DATA, [&](const std::vector<TrackingEntity>&, TableType) { ++calls; });
    repo.getLastXTracking(3, TableType::TRACKING_DATA, [&](const std::vector<TrackingEntity>&) { ++calls; });
    drainAll();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "appendTrackingDataToDb Return : dataArray.isEmpty() => true",
                           "appendTrackingDataToDb Return : database is null",
                           "deleteTrackingDataFromDb Return : savedCount => 0",
                           "deleteTrackingDataFromDb Return : database is null",
                           "updateTrackingMetadata Return : database is null",
                           "fetchTrackingMetadata Return :database is null",
                           "getTrackingDataForServerSync Return : database is null",
                       }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(bound.empty());
    // Entries that cannot be stored for lack of a database stay queued for a later save.
    EXPECT_EQ(queue->size(), 2u);
    EXPECT_EQ(repo.shouldLaunchNewFlow(), false);
}

// When nothing can be stored, the queue is trimmed from the front to its limit, so the newest
// entries survive. With five entries too many, the former index 5 becomes the front. The trimming
// happens inside the append call, so no drain is needed.
TEST_F(TrackingRepositoryTest, AQueueBeyondItsCapDropsItsOldestEntries) {
    TrackingRepository repo;  // no database: the queue only grows
    auto queue = queueOf(TrackingRepository::MAX_QUEUED_ENTRIES + 5);
    auto firstKept = (*queue)[5];
    repo.appendTrackingDataToDb(queue, TableType::TR_FILTER);
    EXPECT_EQ(queue->size(), TrackingRepository::MAX_QUEUED_ENTRIES);
    EXPECT_EQ(queue->front(), firstKept);
    EXPECT_EQ(log.matching("Dropped"),
              std::vector<std::string>{
                  repoLine("appendTrackingDataToDb Dropped oldest entries : tableType => TR_FILTER "
                           ": dropped => 5 : cap => " +
                           std::to_string(TrackingRepository::MAX_QUEUED_ENTRIES))});
    // A queue exactly at the limit loses nothing and adds no second line.
    repo.appendTrackingDataToDb(queue, TableType::TR_FILTER);
    EXPECT_EQ(log.matching("Dropped").size(), 1u);

    // Every drop is counted exactly; the host hears of a run of drops once.
    for (int i = 0; i < 7; ++i) queue->push_back(makeEntry("more" + std::to_string(i)));
    repo.appendTrackingDataToDb(queue, TableType::TR_FILTER);
    EXPECT_EQ(queue->size(), TrackingRepository::MAX_QUEUED_ENTRIES);
    // The total adds up over the calls: 5 from the first append, 0 from the second and 7 from the
    // third.
    EXPECT_EQ(repo.droppedEntries(TableType::TR_FILTER), 12u);
    EXPECT_TRUE(
        log.contains(repoLine("appendTrackingDataToDb Dropped oldest entries : tableType => TR_FILTER "
                              ": dropped => 7 : cap => " +
                              std::to_string(TrackingRepository::MAX_QUEUED_ENTRIES))));
    // The append in between dropped nothing but did not end the run either, so the second drop
    // brings no new report.
    EXPECT_EQ(bridge->exceptions().size(), 1u);
}

// The answer depends on whether the database file existed when the provider was initialized. The
// first start creates it and gives false; initializing again finds it there, as after a restart of
// the program, and gives true.
TEST_F(TrackingRepositoryTest, NewFlowFollowsTheFileOfAnEarlierRun) {
    auto repo = makeRepository();
    EXPECT_FALSE(repo->shouldLaunchNewFlow());
    DatabaseProvider::shared().initialize();
    EXPECT_TRUE(TrackingRepository().shouldLaunchNewFlow());
}
