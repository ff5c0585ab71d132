/*
 * Gives the shared event-table statements the names and row types of filtered_tracking. Each
 * select has two forms: one takes the caller's row builder, the other passes a builder of the
 * table's own record to the first. A select only returns a Query, which reads nothing until
 * executed, while inserts and deletes go straight to the base class.
 */
#pragma once

#include "core/vitals/databaseManager/EventTableQueries.h"
#include "core/vitals/databaseManager/Filtered_tracking.h"
#include "core/vitals/databaseManager/GetMaxIdForFilteredTracking.h"

namespace VornCore {

// The statements of unit "FilteredTrackingEntity.sq" on table filtered_tracking (reported
// sampled-out events); the same operations as TrackingDataEntityQueries, without a row count.
class FilteredTrackingEntityQueries : public EventTableQueries {
  public:
    explicit FilteredTrackingEntityQueries(std::shared_ptr<SqlDriver> driver);

    void insertOrUpdateFilteredTrackingData(std::optional<int64_t> id, int64_t trackId,
                                            std::string_view dataHash, std::string_view b,
                                            std::string_view rid);

    // Ids ascend from just above id, so the last id received serves as the next call's id. A
    // caller passing a lambda must name T, which cannot be deduced through std::function.
    template <class T>
    Query<T> fetchFilteredTrackingBatch(int64_t id, int64_t value, EventRowMapper<T> mapper) const {
        return fetchAbove<T>("fetchFilteredTrackingBatch", id, value, std::move(mapper));
    }
    Query<Filtered_tracking> fetchFilteredTrackingBatch(int64_t id, int64_t value) const {
        return fetchFilteredTrackingBatch<Filtered_tracking>(id, value, makeRow<Filtered_tracking>);
    }

    // Runs opposite to the batch order: with ids 5 to 9, value 2 gives 9, then 8.
    template <class T>
    Query<T> getLastXFilteredTrackingEntries(int64_t value, EventRowMapper<T> mapper) const {
        return lastX<T>("getLastXFilteredTrackingEntries", value, std::move(mapper));
    }
    Query<Filtered_tracking> getLastXFilteredTrackingEntries(int64_t value) const {
        return getLastXFilteredTrackingEntries<Filtered_tracking>(value, makeRow<Filtered_tracking>);
    }

    // MAX(id) yields one row even for an empty table, so executeAsOne still succeeds and the
    // mapper receives an absent value.
    template <class T>
    Query<T> getMaxIdForFilteredTracking(MaxIdMapper<T> mapper) const {
        return maxId<T>("getMaxIdForFilteredTracking", std::move(mapper));
    }
    Query<GetMaxIdForFilteredTracking> getMaxIdForFilteredTracking() const {
        return getMaxIdForFilteredTracking<GetMaxIdForFilteredTracking>(
            [](std::optional<int64_t> v) { return GetMaxIdForFilteredTracking(v); });
    }

    void deleteFilteredTrackingDataFromIdWithLimit(int64_t id, int64_t value);
    void deleteFilteredTrackingDataUpToId(int64_t id);
};

}  // namespace VornCore
