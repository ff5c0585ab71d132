/*
 * Supplies the one schema object, built on first use and kept for the life of the process, and
 * hides the concrete AppDatabaseImpl behind the abstract type.
 */
#include "core/vitals/databaseManager/AppDatabase.h"

#include "core/vitals/databaseManager/AppDatabaseImpl.h"
#include "core/vitals/databaseManager/AppDatabaseSchema.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

const SqlSchema& AppDatabase::Schema() {
    static VornPlatform::NoDestructor<const AppDatabaseSchema> schema;
    return *schema;
}

std::shared_ptr<AppDatabase> AppDatabase::invoke(std::shared_ptr<SqlDriver> driver) {
    return std::make_shared<AppDatabaseImpl>(std::move(driver));
}

}  // namespace VornCore
