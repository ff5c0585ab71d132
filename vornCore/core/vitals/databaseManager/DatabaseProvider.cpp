/*
 * Publishes the database manager and the flag recorded with it under one mutex. Readers get a
 * shared pointer, so a manager they hold outlives a later initialize().
 */
#include "core/vitals/databaseManager/DatabaseProvider.h"

#include "core/utils/BoundaryGuard.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

DatabaseProvider& DatabaseProvider::shared() noexcept {
    static VornPlatform::NoDestructor<DatabaseProvider> provider;
    return *provider;
}

void DatabaseProvider::initialize() noexcept {
    guardBoundary(DatabaseDriverFactory::TAG, "DatabaseProvider.initialize", [&] {
        DatabaseDriverFactory factory;
        bool existed = factory.databaseExists();
        auto driver = factory.createDriver();
        // Without a driver, the earlier manager and flag stay as they were.
        if (!driver) return;
        auto manager = std::make_shared<DatabaseManager>(std::move(driver));
        // The file check and construction are done before locking, so readers wait only for the
        // two assignments.
        MutexLock lock(mutex_);
        launchNewFlow_ = existed;
        manager_ = std::move(manager);
    });
}

std::shared_ptr<DatabaseManager> DatabaseProvider::getDatabaseManager() const noexcept {
    MutexLock lock(mutex_);
    return manager_;
}

bool DatabaseProvider::shouldLaunchNewFlow() const noexcept {
    MutexLock lock(mutex_);
    return launchNewFlow_;
}

}  // namespace VornCore
