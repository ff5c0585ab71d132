#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SdkTest.h"
#include "SqliteFileReader.h"
#include "core/vitals/databaseManager/DatabaseManager.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingRepository.h"

namespace VornTest {

// A test of the tracking store: its own app sandbox, the core started in staging (so the store's
// debug lines are written and captured), and helpers to make entries and to look at the
// database file with a connection of the test's own.
class TrackingStoreTest : public SdkTest {
  protected:
    void SetUp() override;

    // DatabaseProvider initialized; its manager.
    std::shared_ptr<VornCore::DatabaseManager> initializeProvider();
    static std::string dbPath();
    // A raw connection to the tracking database file.
    std::unique_ptr<SqliteFileReader> inspect() const;
    // The ids stored in `table`, ascending.
    std::vector<int64_t> ids(const std::string& table) const;
    // The repository's own log lines, in order.
    std::vector<std::string> repositoryLines() const;

    static std::shared_ptr<VornCore::TrackingEntry> makeEntry(const std::string& k, const std::string& p = "",
                                                              const std::string& rid = "r1",
                                                              const std::string& b = "100");
    // `count` entries with k = `prefix` and p = 0, 1, 2, ...
    static std::shared_ptr<VornCore::TrackingQueue> queueOf(size_t count, const std::string& prefix = "e");
};

// The line the repository writes for `message` at any level.
std::string repoLine(const std::string& message);

}  // namespace VornTest
