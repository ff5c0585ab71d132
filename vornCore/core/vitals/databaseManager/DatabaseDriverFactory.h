#pragma once

#include <memory>
#include <string>

#include "core/vitals/databaseManager/SqlDriver.h"

namespace VornCore {

// Places the tracking database: "vorn_tracking.db" in the "databases" subdirectory of the app's
// Application Support directory.
class DatabaseDriverFactory {
  public:
    static constexpr const char* TAG = "vorn.DatabaseDriverFactory";
    static constexpr const char* DB_NAME = "vorn_tracking.db";
    static constexpr const char* DIRECTORY_NAME = "databases";

    DatabaseDriverFactory() = default;

    // A driver for AppDatabase::Schema() on the database file. Creates the "databases" directory
    // (with missing parents) when needed; opens nothing: SQLite opens, and on a fresh install
    // creates, the file at the first statement.
    // Null only when even that fails (out of memory), logged at error level.
    std::shared_ptr<SqlDriver> createDriver() const noexcept;

    // Whether the database file exists now; creates nothing. Logs the path and the answer at
    // info level; without an Application Support directory logs an error and answers false.
    bool databaseExists() const noexcept;

    // The database file's full path; empty when the platform names no Application Support
    // directory.
    static std::string databasePath() noexcept;

  private:
    static bool exists();
};

}  // namespace VornCore
