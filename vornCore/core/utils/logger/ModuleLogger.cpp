/*
 * Writes a module's log lines under its tag and, for failure and messageFailure, also passes the
 * exception to the host. Lines go through logMessage and its level filter, but the report to the
 * host does not depend on the level. Exceptions thrown while a line is built or a report is made
 * are caught here, so these methods can be called from catch blocks.
 */
#include "core/utils/logger/ModuleLogger.h"

#include "client/Vorn.h"
#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"

// The header repeats these two numbers as kDebugLevel and kInfoLevel; changing a level must fail
// the build here until both places agree.
static_assert(VornCore::LoggerConstants::DEBUGGING == 3 && VornCore::LoggerConstants::INFO == 4,
              "ModuleLogger's lazy lines use these levels");

namespace VornCore {
namespace {

void write(int32_t level, std::string_view tag, std::string_view msg) noexcept {
    logMessage(level, msg, tag);
}

void writeFailure(std::string_view tag, std::string_view prefix, const std::exception_ptr& e) noexcept {
    try {
        std::string line(prefix);
        line += failureText(e);
        write(LoggerConstants::ERROR, tag, line);
    } catch (...) {
        // Out of memory while building the line: the line is lost, nothing else can be done.
    }
}

}  // namespace

bool ModuleLogger::enabled(int32_t level) noexcept {
    // Must stay the exact opposite of the early return in logMessage, or lazy lines would be built
    // and dropped, or skipped although due.
    return level >= LoggerConstants::logLevel();
}

void ModuleLogger::writeLine(int32_t level, std::string_view msg) const noexcept {
    logMessage(level, msg, tag_);
}

void ModuleLogger::debug(std::string_view msg) const noexcept {
    write(LoggerConstants::DEBUGGING, tag_, msg);
}
void ModuleLogger::info(std::string_view msg) const noexcept {
    write(LoggerConstants::INFO, tag_, msg);
}
void ModuleLogger::warn(std::string_view msg) const noexcept {
    write(LoggerConstants::WARN, tag_, msg);
}
void ModuleLogger::error(std::string_view msg) const noexcept {
    write(LoggerConstants::ERROR, tag_, msg);
}

void ModuleLogger::failure(std::string_view prefix, const std::exception_ptr& e) const noexcept {
    // writeFailure swallows its own exceptions, so the report below runs even when the line is
    // lost.
    writeFailure(tag_, prefix, e);
    reportToHost(e);
}

void ModuleLogger::messageFailure(std::string_view prefix, const std::exception_ptr& e) const noexcept {
    try {
        std::string line(prefix);
        line += failureMessage(e);
        write(LoggerConstants::ERROR, tag_, line);
    } catch (...) {
        // Out of memory while building the line: the line is lost, the report still goes.
    }
    // Stands outside the try so that a failed line cannot skip it.
    reportToHost(e);
}

void ModuleLogger::logged(std::string_view prefix, const std::exception_ptr& e) const noexcept {
    writeFailure(tag_, prefix, e);
}

void reportToHost(const std::exception_ptr& e) noexcept {
    try {
        const auto vorn = Vorn::instanceIfAny();
        if (!vorn) return;
        if (auto host = vorn->bridgeSpecific()) host->analyticsLogException(e);
    } catch (...) {
        // Uses writeFailure and not ModuleLogger::failure, which would call reportToHost again and
        // could recurse for as long as the sink keeps failing.
        writeFailure("vorn", "cannot report a failure to the host: ", std::current_exception());
    }
}

}  // namespace VornCore
