#pragma once

#include <memory>
#include <mutex>

#include "core/utils/ThreadAnnotations.h"
#include "core/vitals/databaseManager/DatabaseManager.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

// The process-wide holder of the tracking database. The tracking engine initializes it while it
// is constructed; the repository takes the manager from here.
class DatabaseProvider {
  public:
    static DatabaseProvider& shared() noexcept;

    // Records whether the database file already exists (before any driver exists, so this tells
    // whether an earlier run left it), then makes a driver and a manager on it, replacing any
    // manager held before. Runs no statement.
    void initialize() noexcept;

    // The manager; null before initialize().
    std::shared_ptr<DatabaseManager> getDatabaseManager() const noexcept;

    // True when the database file existed when initialize() last ran; false before.
    bool shouldLaunchNewFlow() const noexcept;

  private:
    friend class VornPlatform::NoDestructor<DatabaseProvider>;  // shared() holds the one instance
    DatabaseProvider() = default;

    mutable Mutex mutex_;
    std::shared_ptr<DatabaseManager> manager_ VORN_GUARDED_BY(mutex_);
    bool launchNewFlow_ VORN_GUARDED_BY(mutex_) = false;
};

}  // namespace VornCore
