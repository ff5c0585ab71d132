/*
 * Creates the three tables one statement at a time, from the same texts that tableDefinitions()
 * returns, so both follow any change to the constants.
 */
#include "core/vitals/databaseManager/AppDatabaseSchema.h"

#include "core/vitals/databaseManager/SqlDriver.h"

namespace VornCore {

void AppDatabaseSchema::create(SqlDriver& driver) const {
    driver.execute(CREATE_FILTERED_TRACKING);
    driver.execute(CREATE_TRACKING_DATA);
    driver.execute(CREATE_TRACKING_META);
}

void AppDatabaseSchema::migrate(SqlDriver&, int64_t, int64_t) const {}

std::vector<std::string> AppDatabaseSchema::tableDefinitions() const {
    return {CREATE_FILTERED_TRACKING, CREATE_TRACKING_DATA, CREATE_TRACKING_META};
}

}  // namespace VornCore
