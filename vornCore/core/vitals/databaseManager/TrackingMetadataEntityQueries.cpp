/*
 * Keeps the SQL texts for tracking_meta, built once in the constructor, and runs them through the
 * shared driver. Reads return a Query that carries its text, id binder and row mapper, while
 * writes execute at once and then notify the table's listeners. Parameters are bound by position,
 * so each binder must follow the order of the question marks in its text.
 */
#include "core/vitals/databaseManager/TrackingMetadataEntityQueries.h"

namespace VornCore {

TrackingMetadataEntityQueries::TrackingMetadataEntityQueries(std::shared_ptr<SqlDriver> driver)
    : TransacterImpl(std::move(driver)) {
    // REPLACE removes a conflicting row before inserting, so no column keeps its earlier value and
    // callers must supply all eight.
    statements_.insertOrReplace =
        "INSERT OR REPLACE INTO tracking_meta (id, lastSync, localLastSync, origin, trackingIndex, "
        "trFilterExclIndex, "
        "lastSyncedTrackingIndex, lastSyncedFilteredTrackingIndex)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    // The mapper reads these columns by position, 0 for id through 7 for
    // lastSyncedFilteredTrackingIndex, so reordering them here would silently swap values.
    statements_.select =
        "SELECT tracking_meta.id, tracking_meta.lastSync, tracking_meta.localLastSync, tracking_meta.origin, "
        "tracking_meta.trackingIndex, tracking_meta.trFilterExclIndex, "
        "tracking_meta.lastSyncedTrackingIndex, "
        "tracking_meta.lastSyncedFilteredTrackingIndex FROM tracking_meta\nWHERE id = ?";
    statements_.lastSyncedTrackingIndex = "SELECT lastSyncedTrackingIndex FROM tracking_meta\nWHERE id = ?";
    statements_.lastSyncedFilteredTrackingIndex =
        "SELECT lastSyncedFilteredTrackingIndex FROM tracking_meta\nWHERE id = ?";
    // The new value is the first placeholder and the id the second, the order updateIndex binds
    // for both update texts.
    statements_.updateLastSyncedTrackingIndex =
        "UPDATE tracking_meta\nSET lastSyncedTrackingIndex = ?\nWHERE id = ?";
    statements_.updateLastSyncedFilteredTrackingIndex =
        "UPDATE tracking_meta\nSET lastSyncedFilteredTrackingIndex = ?\nWHERE id = ?";
}

// For example, "getTrackingMetadata" gives "TrackingMetadataEntity.sq:getTrackingMetadata".
std::string TrackingMetadataEntityQueries::identifier(const char* name) {
    return std::string("TrackingMetadataEntity.sq:") + name;
}

SqlDriver::Binder TrackingMetadataEntityQueries::bindId(int64_t id) {
    // The id is captured by value because the binder outlives this call.
    return [id](SqlPreparedStatement& s) { s.bindLong(0, id); };
}

void TrackingMetadataEntityQueries::insertOrUpdateTrackingMeta(
    std::optional<int64_t> id, int64_t lastSync, int64_t localLastSync, int64_t origin, int64_t trackingIndex,
    int64_t trFilterExclIndex, int64_t lastSyncedTrackingIndex, int64_t lastSyncedFilteredTrackingIndex) {
    driver()->execute(statements_.insertOrReplace, [&](SqlPreparedStatement& s) {
        // An absent id binds NULL, not 0.
        s.bindLong(0, id);
        s.bindLong(1, lastSync);
        s.bindLong(2, localLastSync);
        s.bindLong(3, origin);
        s.bindLong(4, trackingIndex);
        s.bindLong(5, trFilterExclIndex);
        s.bindLong(6, lastSyncedTrackingIndex);
        s.bindLong(7, lastSyncedFilteredTrackingIndex);
    });
    // Reached only when execute did not throw, so a failed write tells no listener; inside a
    // transaction the driver holds the notice until commit.
    driver()->notifyListeners(kTable);
}

Query<Tracking_meta> TrackingMetadataEntityQueries::getTrackingMetadata(int64_t id) const {
    return getTrackingMetadata<Tracking_meta>(
        id, [](int64_t i, int64_t ls, int64_t lls, int64_t o, int64_t ti, int64_t tfi, int64_t lsti,
               int64_t lsfti) { return Tracking_meta(i, ls, lls, o, ti, tfi, lsti, lsfti); });
}

Query<int64_t> TrackingMetadataEntityQueries::singleValue(const char* name, const std::string& sql,
                                                          int64_t id) const {
    // The select has a single column, read at index 0; the mapper has no branch for NULL there.
    return Query<int64_t>(driver(), kTable, identifier(name), sql, bindId(id),
                          [](const SqlCursor& c) { return c.getLong(0).value(); });
}

Query<int64_t> TrackingMetadataEntityQueries::getLastSyncedTrackingIndexFromDb(int64_t id) const {
    return singleValue("getLastSyncedTrackingIndexFromDb", statements_.lastSyncedTrackingIndex, id);
}

Query<int64_t> TrackingMetadataEntityQueries::getLastSyncedFilteredTrackingIndexFromDb(int64_t id) const {
    return singleValue("getLastSyncedFilteredTrackingIndexFromDb",
                       statements_.lastSyncedFilteredTrackingIndex, id);
}

// Shared by both index updates: for value 42 and id 1 it binds 42 to SET and 1 to WHERE.
void TrackingMetadataEntityQueries::updateIndex(const std::string& sql, int64_t value, int64_t id) {
    driver()->execute(sql, [&](SqlPreparedStatement& s) {
        s.bindLong(0, value);
        s.bindLong(1, id);
    });
    // The changed-row count is ignored, so listeners are told even when no row has this id.
    driver()->notifyListeners(kTable);
}

void TrackingMetadataEntityQueries::updateLastSyncedTrackingIndexToDb(int64_t lastSyncedTrackingIndex,
                                                                      int64_t id) {
    updateIndex(statements_.updateLastSyncedTrackingIndex, lastSyncedTrackingIndex, id);
}

void TrackingMetadataEntityQueries::updateLastSyncedFilteredTrackingIndexToDb(
    int64_t lastSyncedFilteredTrackingIndex, int64_t id) {
    updateIndex(statements_.updateLastSyncedFilteredTrackingIndex, lastSyncedFilteredTrackingIndex, id);
}

}  // namespace VornCore
