/*
 * Gives the tracking store's tests two ways to the same database: the provider's manager, which is
 * the SDK's own route, and a raw SQLite reader for checking what reached the file. SetUp has to
 * run first because it starts the core; the entry and queue builders are static and use no fixture
 * state.
 */
#include "TrackingStoreFixture.h"

#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"

namespace VornTest {

void TrackingStoreTest::SetUp() {
    SdkTest::SetUp();
    startCore("vorn_staging");
}

std::shared_ptr<VornCore::DatabaseManager> TrackingStoreTest::initializeProvider() {
    VornCore::DatabaseProvider::shared().initialize();
    return VornCore::DatabaseProvider::shared().getDatabaseManager();
}

std::string TrackingStoreTest::dbPath() {
    return VornCore::DatabaseDriverFactory::databasePath();
}

std::unique_ptr<SqliteFileReader> TrackingStoreTest::inspect() const {
    return std::make_unique<SqliteFileReader>(dbPath());
}

std::vector<int64_t> TrackingStoreTest::ids(const std::string& table) const {
    // The table name goes into the SQL as it stands, so it must name a table with an id column;
    // the reader is a temporary that ends with this statement.
    return inspect()->ints("SELECT id FROM " + table + " ORDER BY id");
}

std::vector<std::string> TrackingStoreTest::repositoryLines() const {
    return log.matching("[Vorn>" + std::string(VornCore::TrackingRepository::TAG) + "]");
}

std::shared_ptr<VornCore::TrackingEntry> TrackingStoreTest::makeEntry(const std::string& k,
                                                                      const std::string& p,
                                                                      const std::string& rid,
                                                                      const std::string& b) {
    return std::make_shared<VornCore::TrackingEntry>(k, p, "c", "", "", "", "", "", "", 1700000000, b, 1, rid,
                                                     "");
}

std::shared_ptr<VornCore::TrackingQueue> TrackingStoreTest::queueOf(size_t count, const std::string& prefix) {
    auto queue = std::make_shared<VornCore::TrackingQueue>();
    // With the defaults, queueOf(3) gives k "e" with p "0", "1" and "2", all under rid "r1".
    for (size_t i = 0; i < count; ++i) queue->push_back(makeEntry(prefix, std::to_string(i)));
    return queue;
}

std::string repoLine(const std::string& message) {
    return "[Vorn>" + std::string(VornCore::TrackingRepository::TAG) + "] => " + message;
}

}  // namespace VornTest
