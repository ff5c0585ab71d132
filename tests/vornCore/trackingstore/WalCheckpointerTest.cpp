#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "SdkTest.h"
#include "core/vitals/databaseManager/WalCheckpointer.h"

using namespace VornCore;
namespace fs = std::filesystem;

namespace {

constexpr int kPageSize = 4096;
constexpr int kRows = 1500;  // a page each: well past the log size at which the store checkpoints

// A database in WAL mode whose own connection never checkpoints: the rows it commits stay in the
// log until a checkpoint copies them into the file.
class WalCheckpointerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = VornTest::makeTempDir("vorn-checkpoint") + "/store.db";
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
        exec("PRAGMA page_size = 4096");
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA wal_autocheckpoint = 0");
        exec("CREATE TABLE t (id INTEGER PRIMARY KEY, body BLOB)");
        exec("BEGIN");
        for (int i = 0; i < kRows; ++i) exec("INSERT INTO t (body) VALUES (zeroblob(3000))");
        exec("COMMIT");
        ASSERT_LT(fileSize(), kPageSize * 10) << "the rows must still be in the log only";
    }
    void TearDown() override { sqlite3_close(db_); }

    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    int64_t fileSize() const { return static_cast<int64_t>(fs::file_size(path_)); }
    static bool completes(const WalCheckpointer& checkpointer, uint64_t count) {
        return VornTest::pollUntil([&] { return checkpointer.completed() >= count; });
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

TEST_F(WalCheckpointerTest, ARequestCopiesTheLogIntoTheFileOnTheCheckpointThread) {
    WalCheckpointer checkpointer(path_);
    EXPECT_TRUE(checkpointer.idle());
    checkpointer.request();
    ASSERT_TRUE(completes(checkpointer, 1));
    EXPECT_GT(fileSize(), int64_t{kRows} * kPageSize);
    EXPECT_TRUE(VornTest::pollUntil([&] { return checkpointer.idle(); }));

    // The writer goes on after it: its next rows land in the reused log, and a second request
    // copies those too.
    exec("INSERT INTO t (body) VALUES (zeroblob(3000))");
    const int64_t before = fileSize();
    checkpointer.request();
    ASSERT_TRUE(completes(checkpointer, 2));
    EXPECT_GT(fileSize(), before);
}

TEST_F(WalCheckpointerTest, WhilePausedARequestWaitsAndRunsOnceResumed) {
    WalCheckpointer checkpointer(path_);
    checkpointer.pause();
    checkpointer.request();
    checkpointer.request();  // one with the first
    EXPECT_EQ(checkpointer.completed(), 0u);
    EXPECT_FALSE(checkpointer.idle());
    EXPECT_LT(fileSize(), kPageSize * 10);
    checkpointer.resume();
    ASSERT_TRUE(completes(checkpointer, 1));
    EXPECT_GT(fileSize(), int64_t{kRows} * kPageSize);
}

TEST_F(WalCheckpointerTest, AFileThatIsGoneIsNotMadeAgainAndAPendingRequestEndsWithTheObject) {
    const std::string gone = fs::path(path_).parent_path() / "gone.db";
    {
        WalCheckpointer checkpointer(gone);
        checkpointer.request();
        ASSERT_TRUE(completes(checkpointer, 1));
        EXPECT_FALSE(fs::exists(gone));
    }
    // Destroyed right after a request: it waits for the checkpoint or runs none, and returns.
    for (int i = 0; i < 20; ++i) WalCheckpointer(path_).request();
    EXPECT_FALSE(fs::exists(gone));
}

}  // namespace
