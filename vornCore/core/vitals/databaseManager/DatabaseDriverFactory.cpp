/*
 * Works out where the database file lives, makes its directory and hands out a driver for it. Each
 * public function runs its body inside guardBoundary with a fallback result (empty path, null
 * driver or false), which lets it be noexcept although path and string work can throw.
 */
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"

#include <filesystem>
#include <system_error>

#include "appdirs/AppDirectories.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/databaseManager/AppDatabase.h"

namespace VornCore {

std::string DatabaseDriverFactory::databasePath() noexcept {
    return guardBoundary(TAG, "databasePath", std::string(), [] {
        std::string support = VornPlatform::AppDirectories::applicationSupport();
        if (support.empty()) return std::string();
        // A support directory of "/a" gives "/a/databases/vorn_tracking.db".
        return (std::filesystem::path(support) / DIRECTORY_NAME / DB_NAME).string();
    });
}

std::shared_ptr<SqlDriver> DatabaseDriverFactory::createDriver() const noexcept {
    return guardBoundary(TAG, "createDriver", std::shared_ptr<SqlDriver>(), [] {
        std::string path = databasePath();
        // An empty path skips only the directory step; a driver is still made with that empty
        // path.
        if (!path.empty()) {
            // A directory that cannot be made shows up as the open's own failure at the first statement.
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        }
        return std::make_shared<SqlDriver>(path, AppDatabase::Schema());
    });
}

bool DatabaseDriverFactory::databaseExists() const noexcept {
    return guardBoundary(TAG, "databaseExists", false, [] { return exists(); });
}

bool DatabaseDriverFactory::exists() {
    std::string path = databasePath();
    if (path.empty()) {
        logMessage(LoggerConstants::ERROR, "Failed to retrieve application support directory.", TAG);
        return false;
    }
    logMessage(LoggerConstants::INFO, "Checking database at path: " + path, TAG);
    std::error_code ec;
    // A failed check, such as one on an unreadable parent directory, also yields false, so false
    // does not prove that the file is absent.
    bool exists = std::filesystem::exists(path, ec);
    logMessage(LoggerConstants::INFO, std::string("Database exists: ") + (exists ? "true" : "false"), TAG);
    return exists;
}

}  // namespace VornCore
