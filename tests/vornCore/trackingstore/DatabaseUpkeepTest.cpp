// The tracking database over a session: damage that a statement finds, the marker it leaves for
// the next open, and the space the file gives back once acknowledged rows are deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DatabaseFixtures.h"
#include "TrackingStoreFixture.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"

using namespace VornCore;
using VornTest::drainAll;
using VornTest::SqliteFileReader;

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> putAside(const std::string& reason) {
    std::vector<fs::path> found;
    const fs::path db(DatabaseDriverFactory::databasePath());
    for (const auto& e : fs::directory_iterator(db.parent_path())) {
        if (e.path().filename().string().rfind(db.filename().string() + "." + reason + "-", 0) == 0)
            found.push_back(e.path());
    }
    return found;
}

class DatabaseUpkeepTest : public VornTest::TrackingStoreTest {
  protected:
    void save(TrackingRepository& repo, const std::shared_ptr<TrackingQueue>& queue) {
        repo.appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
        drainAll();
    }

    // `count` entries whose records are about 300 bytes long, distinct from those of another `kind`.
    static std::shared_ptr<TrackingQueue> largeQueue(size_t count, const std::string& kind = "big") {
        auto queue = std::make_shared<TrackingQueue>();
        for (size_t i = 0; i < count; ++i)
            queue->push_back(makeEntry(kind, std::to_string(i) + std::string(300, 'p')));
        return queue;
    }
};

}  // namespace

TEST_F(DatabaseUpkeepTest, DamageFoundByASaveIsReportedOnceAndTheSaveAfterItGoesToAFreshFile) {
    // A real database whose index of record texts is overwritten: the open and the largest id
    // still read, the first insert runs into the damage.
    VornTest::writeTrackingDatabase(dbPath(), 2000);
    const int64_t indexRoot =
        SqliteFileReader(dbPath())
            .integer("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_tracking_data_1'")
            .value_or(0);
    ASSERT_GT(indexRoot, 1);
    {
        std::fstream file(dbPath(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>((indexRoot - 1) * 4096));
        std::mt19937 random(3);
        for (int i = 0; i < 4096; ++i) file.put(static_cast<char>(random() & 0xff));
    }
    const auto manager = initializeProvider();
    TrackingRepository repo;
    auto queue = queueOf(450);

    save(repo, queue);
    EXPECT_EQ(bridge->exceptions().size(), 1u);
    // The batch in progress fails as a whole, not once per entry.
    EXPECT_TRUE(log.matching("Error processing single tracking entry").empty());
    EXPECT_EQ(log.matching("Transaction failed for batch: ").size(), 1u);
    // The next batches went to a fresh file at once; the failed one's entries stay queued.
    EXPECT_EQ(queue->size(), TrackingRepository::BATCH_SIZE);
    EXPECT_EQ(log.matching("Tracking database damaged, it is moved aside at the next open: ").size(), 1u);

    save(repo, queue);
    EXPECT_TRUE(queue->empty());
    ASSERT_EQ(putAside("corrupt").size(), 1u);
    EXPECT_FALSE(fs::exists(dbPath() + "-damaged"));
    // Every entry is in the fresh file, once.
    const auto stored = ids("tracking_data");
    EXPECT_EQ(stored.size(), 450u);
    EXPECT_EQ(inspect()->integer("SELECT COUNT(DISTINCT dataHash) FROM tracking_data"), 450);
    EXPECT_EQ(bridge->exceptions().size(), 1u);
}

TEST_F(DatabaseUpkeepTest, AFileMarkedDamagedByAnEarlierRunIsPutAsideAtOpenWithoutASecondReport) {
    VornTest::writeTrackingDatabase(dbPath(), 10);
    std::ofstream(dbPath() + "-damaged").put('\n');
    const auto manager = initializeProvider();
    EXPECT_EQ(manager->trackingDataQueries().getRowCount().executeAsOne(), 0);

    const auto aside = putAside("corrupt");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(SqliteFileReader(aside[0].string()).integer("SELECT COUNT(*) FROM tracking_data"), 10);
    EXPECT_FALSE(fs::exists(dbPath() + "-damaged"));
    EXPECT_TRUE(bridge->exceptions().empty());
    EXPECT_EQ(log.matching("Tracking database moved aside to " + aside[0].string()).size(), 1u);
}

TEST_F(DatabaseUpkeepTest, TheFileShrinksOnceAcknowledgedRowsAreDeleted) {
    struct Case {
        const char* name;
        bool existingWithoutAutoVacuum;
        int rows;
    };
    for (const Case& c : {Case{"a file the SDK makes", false, 6000},
                          Case{"an earlier file without auto_vacuum", true, 12000}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fs::path(dbPath()).parent_path());
        if (c.existingWithoutAutoVacuum) VornTest::writeTrackingDatabase(dbPath(), c.rows, false);
        const auto manager = initializeProvider();
        TrackingRepository repo;
        if (!c.existingWithoutAutoVacuum) save(repo, largeQueue(static_cast<size_t>(c.rows)));
        ASSERT_EQ(ids("tracking_data").size(), static_cast<size_t>(c.rows));
        const int64_t pagesBefore = inspect()->integer("PRAGMA page_count").value_or(0);
        ASSERT_GT(pagesBefore, 4 * SqlDriver::kReclaimFreePages);

        repo.deleteTrackingDataFromDb(c.rows, TableType::TRACKING_DATA);
        drainAll();
        ASSERT_TRUE(ids("tracking_data").empty());
        auto db = inspect();
        EXPECT_EQ(db->integer("PRAGMA auto_vacuum"), 2);  // incremental
        EXPECT_LT(db->integer("PRAGMA freelist_count"), SqlDriver::kReclaimFreePages);
        const int64_t pageSize = db->integer("PRAGMA page_size").value_or(0);
        EXPECT_LT(static_cast<int64_t>(fs::file_size(dbPath())), pagesBefore * pageSize / 4);
        // The counters' row of the earlier file stays.
        EXPECT_EQ(db->ints("SELECT id FROM tracking_meta"),
                  c.existingWithoutAutoVacuum ? std::vector<int64_t>{1} : std::vector<int64_t>{});
        EXPECT_TRUE(bridge->exceptions().empty());
    }
}

// While rows are left (a backlog being delivered), the inserts that follow reuse the free pages:
// the file keeps a free list below kReclaimBacklogFreePages and gives a larger one back; once the
// last rows are deleted, it gives back what is free.
TEST_F(DatabaseUpkeepTest, WhileRowsAreLeftOnlyALargeFreeListIsGivenBack) {
    const auto manager = initializeProvider();
    TrackingRepository repo;
    const auto freePages = [&] { return inspect()->integer("PRAGMA freelist_count").value_or(-1); };

    save(repo, largeQueue(6000));
    repo.deleteTrackingDataFromDb(5000, TableType::TRACKING_DATA);
    drainAll();
    ASSERT_EQ(ids("tracking_data").size(), 1000u);
    const int64_t kept = freePages();
    EXPECT_GE(kept, SqlDriver::kReclaimFreePages);
    EXPECT_LT(kept, SqlDriver::kReclaimBacklogFreePages);

    // The next save reuses them before the file grows.
    const int64_t pagesBefore = inspect()->integer("PRAGMA page_count").value_or(0);
    save(repo, largeQueue(1000, "more"));
    EXPECT_LT(freePages(), kept);
    EXPECT_EQ(inspect()->integer("PRAGMA page_count").value_or(0), pagesBefore);

    // A large free list goes back although rows are left.
    save(repo, largeQueue(20000, "burst"));
    repo.deleteTrackingDataFromDb(21000, TableType::TRACKING_DATA);
    drainAll();
    ASSERT_EQ(ids("tracking_data").size(), 1000u);
    EXPECT_LT(freePages(), SqlDriver::kReclaimFreePages);

    // The last rows' delete gives back the rest.
    repo.deleteTrackingDataFromDb(1000, TableType::TRACKING_DATA);
    drainAll();
    ASSERT_TRUE(ids("tracking_data").empty());
    EXPECT_LT(freePages(), SqlDriver::kReclaimFreePages);
    EXPECT_TRUE(bridge->exceptions().empty());
}

// A backlog whose commits leave the log past its checkpoint size is copied into the file by the
// checkpoint thread, not by the commits: the rows reach the file and stay readable, and the log is
// reused from its start, so it stays within the size at which a commit checkpoints by itself.
// With checkpoints in the commits (the benchmarks' reference) the commits copy it and the thread
// runs none.
TEST_F(DatabaseUpkeepTest, ALogPastItsCheckpointSizeIsCopiedIntoTheFileOnTheCheckpointThread) {
    for (const bool inCommits : {false, true}) {
        SCOPED_TRACE(inCommits ? "checkpoints in the commits" : "checkpoints on the checkpoint thread");
        fs::remove_all(fs::path(dbPath()).parent_path());
        const auto manager = initializeProvider();
        const auto& driver = manager->database().driver();
        driver->setCheckpointsInCommits(inCommits);
        TrackingRepository repo;
        constexpr size_t kRows = 30000;  // some 12 MB of records and index: several checkpoints' worth
        save(repo, largeQueue(kRows));
        if (!inCommits) {
            ASSERT_TRUE(VornTest::pollUntil([&] { return driver->backgroundCheckpoints() >= 1; }));
            // Rows committed after a finished checkpoint start the log again; one more save shows it.
            const uint64_t seen = driver->backgroundCheckpoints();
            save(repo, largeQueue(kRows / 2, "more"));
            ASSERT_TRUE(VornTest::pollUntil([&] { return driver->backgroundCheckpoints() > seen; }));
        } else {
            save(repo, largeQueue(kRows / 2, "more"));
            EXPECT_EQ(driver->backgroundCheckpoints(), 0u);
        }

        EXPECT_EQ(ids("tracking_data").size(), kRows + kRows / 2);
        auto db = inspect();
        const int64_t pageSize = db->integer("PRAGMA page_size").value_or(0);
        const int64_t pages = db->integer("PRAGMA page_count").value_or(0);
        EXPECT_GT(static_cast<int64_t>(fs::file_size(dbPath())), pages * pageSize / 2);
        EXPECT_LE(static_cast<int64_t>(fs::file_size(dbPath() + "-wal")),
                  int64_t{SqlDriver::kWriterCheckpointPages} * (pageSize + 24) + 32);
        driver->setCheckpointsInCommits(false);
        EXPECT_TRUE(bridge->exceptions().empty());
    }
}
