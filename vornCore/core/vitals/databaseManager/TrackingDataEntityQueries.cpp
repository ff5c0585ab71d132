/*
 * Ties the shared event-table statements to tracking_data: the constructor gives the base class
 * the unit and table names, and each write forwards its arguments unchanged to a base method.
 */
#include "core/vitals/databaseManager/TrackingDataEntityQueries.h"

namespace VornCore {

TrackingDataEntityQueries::TrackingDataEntityQueries(std::shared_ptr<SqlDriver> driver)
    : EventTableQueries(std::move(driver), "TrackingDataEntity.sq", "tracking_data") {}

void TrackingDataEntityQueries::insertOrUpdateTrackingData(std::optional<int64_t> id, int64_t trackId,
                                                           std::string_view dataHash, std::string_view b,
                                                           std::string_view rid) {
    insertRow(id, trackId, dataHash, b, rid);
}

// With rows 9, 11, 12 and 15, id 10 and value 2 delete rows 11 and 12.
void TrackingDataEntityQueries::deleteTrackingDataFromIdWithLimit(int64_t id, int64_t value) {
    deleteAbove(id, value);
}

void TrackingDataEntityQueries::deleteTrackingDataUpToId(int64_t id) {
    deleteUpTo(id);
}

}  // namespace VornCore
