#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/vitals/databaseManager/Query.h"
#include "core/vitals/databaseManager/Tracking_meta.h"
#include "core/vitals/databaseManager/TransacterImpl.h"

namespace VornCore {

// Row builder of the whole-row select of tracking_meta: the eight columns in table order.
template <class T>
using MetaRowMapper = std::function<T(
    int64_t id, int64_t lastSync, int64_t localLastSync, int64_t origin, int64_t trackingIndex,
    int64_t trFilterExclIndex, int64_t lastSyncedTrackingIndex, int64_t lastSyncedFilteredTrackingIndex)>;

// The statements of unit "TrackingMetadataEntity.sq" on table tracking_meta, which holds at most
// the one row that the system writes and reads under id 1.
class TrackingMetadataEntityQueries : public TransacterImpl {
  public:
    struct Statements {
        std::string insertOrReplace;
        std::string select;
        std::string lastSyncedTrackingIndex;
        std::string lastSyncedFilteredTrackingIndex;
        std::string updateLastSyncedTrackingIndex;
        std::string updateLastSyncedFilteredTrackingIndex;
    };

    explicit TrackingMetadataEntityQueries(std::shared_ptr<SqlDriver> driver);

    // INSERT OR REPLACE: writes the whole row, creating or replacing it.
    void insertOrUpdateTrackingMeta(std::optional<int64_t> id, int64_t lastSync, int64_t localLastSync,
                                    int64_t origin, int64_t trackingIndex, int64_t trFilterExclIndex,
                                    int64_t lastSyncedTrackingIndex, int64_t lastSyncedFilteredTrackingIndex);

    // The row with that id (none or one).
    template <class T>
    Query<T> getTrackingMetadata(int64_t id, MetaRowMapper<T> mapper) const {
        return Query<T>(driver(), kTable, identifier("getTrackingMetadata"), statements_.select, bindId(id),
                        [mapper = std::move(mapper)](const SqlCursor& c) {
                            return mapper(c.getLong(0).value(), c.getLong(1).value(), c.getLong(2).value(),
                                          c.getLong(3).value(), c.getLong(4).value(), c.getLong(5).value(),
                                          c.getLong(6).value(), c.getLong(7).value());
                        });
    }
    Query<Tracking_meta> getTrackingMetadata(int64_t id) const;

    // The stored synced index of each event table in the row with that id (none or one value).
    Query<int64_t> getLastSyncedTrackingIndexFromDb(int64_t id) const;
    Query<int64_t> getLastSyncedFilteredTrackingIndexFromDb(int64_t id) const;

    // Updates one synced index of the row with that id; changes nothing when there is no such row.
    void updateLastSyncedTrackingIndexToDb(int64_t lastSyncedTrackingIndex, int64_t id);
    void updateLastSyncedFilteredTrackingIndexToDb(int64_t lastSyncedFilteredTrackingIndex, int64_t id);

    const Statements& statements() const noexcept { return statements_; }

  private:
    static constexpr const char* kTable = "tracking_meta";
    static std::string identifier(const char* name);
    static SqlDriver::Binder bindId(int64_t id);
    Query<int64_t> singleValue(const char* name, const std::string& sql, int64_t id) const;
    void updateIndex(const std::string& sql, int64_t value, int64_t id);

    Statements statements_;
};

}  // namespace VornCore
