/*
 * Writes to filtered_tracking, each handed to the shared base class, which holds the SQL; the
 * selects are templates and so are defined in the header.
 */
#include "core/vitals/databaseManager/FilteredTrackingEntityQueries.h"

namespace VornCore {

FilteredTrackingEntityQueries::FilteredTrackingEntityQueries(std::shared_ptr<SqlDriver> driver)
    : EventTableQueries(std::move(driver), "FilteredTrackingEntity.sq", "filtered_tracking") {}

void FilteredTrackingEntityQueries::insertOrUpdateFilteredTrackingData(std::optional<int64_t> id,
                                                                       int64_t trackId,
                                                                       std::string_view dataHash,
                                                                       std::string_view b,
                                                                       std::string_view rid) {
    insertRow(id, trackId, dataHash, b, rid);
}

// With ids 5 to 9 stored, id 6 and value 2 remove rows 7 and 8; row 6 itself stays.
void FilteredTrackingEntityQueries::deleteFilteredTrackingDataFromIdWithLimit(int64_t id, int64_t value) {
    deleteAbove(id, value);
}

// The bound is inclusive, unlike that of the limited delete: id 6 removes row 6 too.
void FilteredTrackingEntityQueries::deleteFilteredTrackingDataUpToId(int64_t id) {
    deleteUpTo(id);
}

}  // namespace VornCore
