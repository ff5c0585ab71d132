/*
 * Bundles the database with direct references to its query objects, so callers need not go through
 * the database each time.
 */
#pragma once

#include <memory>

#include "core/vitals/databaseManager/AppDatabase.h"

namespace VornCore {

// The tracking database on one driver, with its three query objects at hand.
class DatabaseManager {
  public:
    explicit DatabaseManager(std::shared_ptr<SqlDriver> driver);

    AppDatabase& database() noexcept { return *database_; }
    TrackingDataEntityQueries& trackingDataQueries() noexcept { return trackingDataQueries_; }
    FilteredTrackingEntityQueries& filteredTrackingQueries() noexcept { return filteredTrackingQueries_; }
    TrackingMetadataEntityQueries& trackingMetadataQueries() noexcept { return trackingMetadataQueries_; }

  private:
    // Must stay declared before the references: members are initialized in declaration order, and
    // the references are taken from this object, which also keeps them valid.
    std::shared_ptr<AppDatabase> database_;
    TrackingDataEntityQueries& trackingDataQueries_;
    FilteredTrackingEntityQueries& filteredTrackingQueries_;
    TrackingMetadataEntityQueries& trackingMetadataQueries_;
};

}  // namespace VornCore
