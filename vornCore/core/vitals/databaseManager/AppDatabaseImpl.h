#pragma once

#include "core/vitals/databaseManager/AppDatabase.h"

namespace VornCore {

// The database on one driver; makes its query objects in the order filtered, data, metadata.
class AppDatabaseImpl final : public AppDatabase {
  public:
    explicit AppDatabaseImpl(std::shared_ptr<SqlDriver> driver);

    FilteredTrackingEntityQueries& filteredTrackingEntityQueries() override { return filtered_; }
    TrackingDataEntityQueries& trackingDataEntityQueries() override { return data_; }
    TrackingMetadataEntityQueries& trackingMetadataEntityQueries() override { return metadata_; }

  private:
    FilteredTrackingEntityQueries filtered_;
    TrackingDataEntityQueries data_;
    TrackingMetadataEntityQueries metadata_;
};

}  // namespace VornCore
