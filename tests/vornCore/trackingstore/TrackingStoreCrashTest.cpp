#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TrackingStoreFixture.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
    std::vector<long> saved;  // batches reported as committed, in order
    int deletes = 0;          // deletes reported as committed
};

// Starts the worker on `root`, lets it run for `runFor`, kills it with SIGKILL and gives what it
// reported.
Round runAndKill(const std::string& root, long firstBatch, long liveBatches,
                 std::chrono::milliseconds runFor) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string first = std::to_string(firstBatch), live = std::to_string(liveBatches);
    std::vector<char*> argv{const_cast<char*>(TRACKING_STORE_CRASH_CHILD), const_cast<char*>(root.c_str()),
                            first.data(), live.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, TRACKING_STORE_CRASH_CHILD, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }

    std::string output;
    char buffer[4096];
    const auto killAt = Clock::now() + runFor;
    bool killed = false;
    while (true) {
        if (!killed && Clock::now() >= killAt) {
            kill(pid, SIGKILL);
            killed = true;
        }
        int wait =
            killed
                ? 1000
                : static_cast<int>(std::max<long>(
                      1,
                      std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now()).count()));
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, wait) > 0) {
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;  // end of output: the worker is gone
            output.append(buffer, static_cast<size_t>(n));
        } else if (killed) {
            break;
        }
    }
    if (!killed) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);

    Round round;
    std::istringstream lines(output);
    std::string tag;
    while (lines >> tag) {
        if (tag == "S") {
            long b;
            lines >> b;
            round.saved.push_back(b);
        } else if (tag == "D") {
            ++round.deletes;
        }
    }
    return round;
}

}  // namespace

// A worker saves (and deletes) through the repository and is killed at random moments, many
// times over one database. After every kill the file must pass SQLite's integrity check, hold
// each batch whole or not at all, hold every batch reported as committed unless a delete took
// it, and keep no row at or below the synced index stored in row 1.
using VornTest::TrackingStoreTest;

TEST_F(TrackingStoreTest, KilledWorkersLeaveOnlyWholeCommittedBatches) {
    const unsigned seed = static_cast<unsigned>(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> runMs(10, 400);

    const auto deadline = Clock::now() + std::chrono::seconds(35);
    std::vector<long> present;  // batches in the file, oldest first
    long nextBatch = 0;
    int rounds = 0;
    size_t reportedSaves = 0;
    while (rounds < 60 && Clock::now() < deadline) {
        ++rounds;
        const long first = nextBatch;
        Round round = runAndKill(appRoot(), first, static_cast<long>(present.size()),
                                 std::chrono::milliseconds(runMs(random)));
        reportedSaves += round.saved.size();
        for (size_t i = 0; i < round.saved.size(); ++i)
            ASSERT_EQ(round.saved[i], first + static_cast<long>(i));
        const long inFlight = first + static_cast<long>(round.saved.size());
        nextBatch = inFlight + 1;

        if (!std::filesystem::exists(dbPath())) {
            // Killed before its first statement.
            ASSERT_TRUE(round.saved.empty());
            continue;
        }
        VornTest::SqliteFileReader db(dbPath());
        ASSERT_EQ(db.text("PRAGMA integrity_check"), "ok") << "round " << rounds;
        // The schema is made in one transaction: all three tables at version 1, or none at 0.
        const auto tables = db.integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
        const auto version = db.integer("PRAGMA user_version");
        ASSERT_TRUE((tables == 3 && version == 1) || (tables == 0 && version == 0)) << "round " << rounds;
        std::map<long, int64_t> counts;
        if (tables == 3) {
            for (const auto& row : db.rows("SELECT rid, COUNT(*) FROM tracking_data GROUP BY rid")) {
                counts[std::stol(row.at(0)->substr(1))] = std::stoll(*row.at(1));
            }
        }
        std::vector<long> now;
        for (const auto& [batch, count] : counts) {
            EXPECT_EQ(count, 150) << "batch " << batch << " is partly stored after round " << rounds;
            now.push_back(batch);
        }

        // What may be there: the batches from before, those reported, perhaps the one in flight;
        // less the oldest ones that the reported deletes (and perhaps one more in flight) took.
        bool explained = false;
        for (bool withInFlight : {false, true}) {
            std::vector<long> expected = present;
            expected.insert(expected.end(), round.saved.begin(), round.saved.end());
            if (withInFlight) expected.push_back(inFlight);
            for (int deleted : {round.deletes, round.deletes + 1}) {
                if (deleted > static_cast<int>(expected.size())) continue;
                if (std::vector<long>(expected.begin() + deleted, expected.end()) == now) explained = true;
            }
        }
        ASSERT_TRUE(explained) << "round " << rounds << ": unexpected set of stored batches";
        present = now;

        // A worker killed before its schema transaction committed leaves a file without tables.
        if (tables != 3) continue;
        if (auto synced = db.integer("SELECT lastSyncedTrackingIndex FROM tracking_meta WHERE id = 1")) {
            EXPECT_EQ(db.integer("SELECT COUNT(*) FROM tracking_data WHERE id <= " + std::to_string(*synced)),
                      0)
                << "rows at or below the stored synced index " << *synced << " after round " << rounds;
        }
    }
    EXPECT_GE(rounds, 10);
    EXPECT_GT(reportedSaves, 0u);

    // The SDK itself opens the file afterwards and finds every stored row above its synced index.
    VornCore::DatabaseProvider::shared().initialize();
    VornCore::TrackingRepository repo;
    size_t read = 0;
    repo.getTrackingDataForServerSync(
        VornCore::TableType::TRACKING_DATA,
        [&](const std::vector<VornCore::TrackingEntity>& rows, VornCore::TableType) { read = rows.size(); });
    EXPECT_EQ(read, std::min<size_t>(500, present.size() * 150));
}
