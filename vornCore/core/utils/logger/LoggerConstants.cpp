/*
 * Holds the process-wide minimum log level and a package name. The level is a lone atomic because
 * every log call reads it, while the name is a string and needs its mutex.
 */
#include "core/utils/logger/LoggerConstants.h"

#include <mutex>

#include "client/VornConstants.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
std::atomic<int32_t> gLogLevel{LoggerConstants::ERROR};
Mutex gPackageMutex;
VornPlatform::NoDestructor<std::string> gPackageName VORN_GUARDED_BY(gPackageMutex);
}  // namespace

int32_t LoggerConstants::logLevel() noexcept {
    // Relaxed order is enough, as no other data is published through the level; a thread may
    // briefly see the old value after a change.
    return gLogLevel.load(std::memory_order_relaxed);
}

void LoggerConstants::setLogLevel(int32_t level) noexcept {
    gLogLevel.store(level, std::memory_order_relaxed);
}

void LoggerConstants::setLogLevel(const std::string& env) noexcept {
    // DEBUGGING is an int32_t, so this picks the numeric overload and does not call itself.
    if (env == VornConstants::STAGING_ENV) setLogLevel(DEBUGGING);
}

std::string LoggerConstants::packageName() noexcept {
    return guardBoundary("vorn", "LoggerConstants.packageName", std::string(), [] {
        MutexLock lock(gPackageMutex);
        return *gPackageName;
    });
}

void LoggerConstants::setPackageName(const std::string& name) noexcept {
    guardBoundary("vorn", "LoggerConstants.setPackageName", [&] {
        MutexLock lock(gPackageMutex);
        *gPackageName = name;
    });
}

}  // namespace VornCore
