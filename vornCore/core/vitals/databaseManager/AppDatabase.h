#pragma once

#include <memory>

#include "core/vitals/databaseManager/FilteredTrackingEntityQueries.h"
#include "core/vitals/databaseManager/SqlSchema.h"
#include "core/vitals/databaseManager/TrackingDataEntityQueries.h"
#include "core/vitals/databaseManager/TrackingMetadataEntityQueries.h"
#include "core/vitals/databaseManager/TransacterImpl.h"

namespace VornCore {

// The tracking database: its three query objects and the query layer's transactions, all on
// one driver.
class AppDatabase : public TransacterImpl {
  public:
    using TransacterImpl::TransacterImpl;

    virtual FilteredTrackingEntityQueries& filteredTrackingEntityQueries() = 0;
    virtual TrackingDataEntityQueries& trackingDataEntityQueries() = 0;
    virtual TrackingMetadataEntityQueries& trackingMetadataEntityQueries() = 0;

    // The schema (version 1) that drivers of this database apply.
    static const SqlSchema& Schema();
    // The database on `driver`.
    static std::shared_ptr<AppDatabase> invoke(std::shared_ptr<SqlDriver> driver);
};

}  // namespace VornCore
