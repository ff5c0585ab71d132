/*
 * Offers static logging methods that pass straight to logMessage, and keeps one process-wide tag
 * string behind a mutex. The two parts are independent: the level methods use the tag they are
 * given and never read the stored one, so setTag does not change their lines.
 */
#include "core/utils/logger/Logger.h"

#include <mutex>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
Mutex gTagMutex;
// Read and written only with gTagMutex held; tag() hands out a copy, so no caller keeps a
// reference that a later setTag could change.
VornPlatform::NoDestructor<std::string> gTag VORN_GUARDED_BY(gTagMutex){LoggerConstants::TAG};
}  // namespace

std::string Logger::tag() noexcept {
    return guardBoundary("vorn", "Logger.tag", std::string(), [] {
        MutexLock lock(gTagMutex);
        return *gTag;
    });
}

void Logger::setTag(std::string_view tag) noexcept {
    guardBoundary("vorn", "Logger.setTag", [&] {
        // Copied before the lock is taken, so the allocation does not hold up other threads, and
        // if it throws the old tag stays.
        std::string copy(tag);
        MutexLock lock(gTagMutex);
        *gTag = std::move(copy);
    });
}

// Every level method is logMessage at its level.
#define VORN_LOGGER_LEVEL_METHOD(name, level)                                                      \
    void Logger::name(std::string_view tag, std::string_view msg, std::exception_ptr t) noexcept { \
        logMessage(level, msg, t, tag);                                                            \
    }

VORN_LOGGER_LEVEL_METHOD(verbose, LoggerConstants::VERBOSE)
VORN_LOGGER_LEVEL_METHOD(logV, LoggerConstants::VERBOSE)
VORN_LOGGER_LEVEL_METHOD(debug, LoggerConstants::DEBUGGING)
VORN_LOGGER_LEVEL_METHOD(logD, LoggerConstants::DEBUGGING)
VORN_LOGGER_LEVEL_METHOD(info, LoggerConstants::INFO)
VORN_LOGGER_LEVEL_METHOD(logI, LoggerConstants::INFO)
VORN_LOGGER_LEVEL_METHOD(warn, LoggerConstants::WARN)
VORN_LOGGER_LEVEL_METHOD(logW, LoggerConstants::WARN)
VORN_LOGGER_LEVEL_METHOD(error, LoggerConstants::ERROR)
VORN_LOGGER_LEVEL_METHOD(logE, LoggerConstants::ERROR)
VORN_LOGGER_LEVEL_METHOD(logA, LoggerConstants::ASSERT)

#undef VORN_LOGGER_LEVEL_METHOD

}  // namespace VornCore
