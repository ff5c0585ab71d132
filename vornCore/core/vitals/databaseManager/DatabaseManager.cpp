/*
 * Builds the database first, then binds the three references to query objects that live inside it.
 */
#include "core/vitals/databaseManager/DatabaseManager.h"

namespace VornCore {

DatabaseManager::DatabaseManager(std::shared_ptr<SqlDriver> driver)
    : database_(AppDatabase::invoke(std::move(driver))),
      trackingDataQueries_(database_->trackingDataEntityQueries()),
      filteredTrackingQueries_(database_->filteredTrackingEntityQueries()),
      trackingMetadataQueries_(database_->trackingMetadataEntityQueries()) {}

}  // namespace VornCore
