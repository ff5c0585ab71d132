/*
 * Copies the one driver pointer into the base and each query object.
 */
#include "core/vitals/databaseManager/AppDatabaseImpl.h"

namespace VornCore {

AppDatabaseImpl::AppDatabaseImpl(std::shared_ptr<SqlDriver> driver)
    : AppDatabase(driver), filtered_(driver), data_(driver), metadata_(driver) {}

}  // namespace VornCore
