#pragma once

#include "core/vitals/databaseManager/EventTableQueries.h"
#include "core/vitals/databaseManager/GetMaxIdForTrackingData.h"
#include "core/vitals/databaseManager/Tracking_data.h"

namespace VornCore {

// The statements of unit "TrackingDataEntity.sq" on table tracking_data (normal events).
class TrackingDataEntityQueries : public EventTableQueries {
  public:
    explicit TrackingDataEntityQueries(std::shared_ptr<SqlDriver> driver);

    // INSERT OR IGNORE: a row whose id or dataHash is already stored is skipped without error.
    void insertOrUpdateTrackingData(std::optional<int64_t> id, int64_t trackId, std::string_view dataHash,
                                    std::string_view b, std::string_view rid);

    // Rows with an id greater than `id`, ascending, at most `value`.
    template <class T>
    Query<T> fetchTrackingData(int64_t id, int64_t value, EventRowMapper<T> mapper) const {
        return fetchAbove<T>("fetchTrackingData", id, value, std::move(mapper));
    }
    Query<Tracking_data> fetchTrackingData(int64_t id, int64_t value) const {
        return fetchTrackingData<Tracking_data>(id, value, makeRow<Tracking_data>);
    }

    // The `value` rows with the highest ids, highest first.
    template <class T>
    Query<T> getLastXTrackingEntries(int64_t value, EventRowMapper<T> mapper) const {
        return lastX<T>("getLastXTrackingEntries", value, std::move(mapper));
    }
    Query<Tracking_data> getLastXTrackingEntries(int64_t value) const {
        return getLastXTrackingEntries<Tracking_data>(value, makeRow<Tracking_data>);
    }

    // Exactly one row: the highest id, absent for an empty table.
    template <class T>
    Query<T> getMaxIdForTrackingData(MaxIdMapper<T> mapper) const {
        return maxId<T>("getMaxIdForTrackingData", std::move(mapper));
    }
    Query<GetMaxIdForTrackingData> getMaxIdForTrackingData() const {
        return getMaxIdForTrackingData<GetMaxIdForTrackingData>(
            [](std::optional<int64_t> v) { return GetMaxIdForTrackingData(v); });
    }

    // Deletes the first `value` rows, ascending, whose id is greater than `id`. A `value` of 0
    // deletes nothing; a negative one sets no limit (SQLite's LIMIT rule).
    void deleteTrackingDataFromIdWithLimit(int64_t id, int64_t value);

    // Deletes every row whose id is at or below `id` (the acknowledged prefix of an upload batch).
    void deleteTrackingDataUpToId(int64_t id);

    Query<int64_t> getRowCount() const { return rowCount("getRowCount"); }
};

}  // namespace VornCore
