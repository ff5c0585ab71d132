/*
 * Maps three log methods to logMessage at fixed levels, keeping no state; the level filter and the
 * line format are applied there.
 */
#include "core/utils/logger/BridgeLogger.h"

#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"

namespace VornCore {

void BridgeLogger::debug(std::string_view tag, std::string_view msg, std::exception_ptr t) const noexcept {
    // The tag comes first here but last in logMessage, after the failure.
    logMessage(LoggerConstants::DEBUGGING, msg, t, tag);
}
void BridgeLogger::info(std::string_view tag, std::string_view msg, std::exception_ptr t) const noexcept {
    logMessage(LoggerConstants::INFO, msg, t, tag);
}
void BridgeLogger::error(std::string_view tag, std::string_view msg, std::exception_ptr t) const noexcept {
    logMessage(LoggerConstants::ERROR, msg, t, tag);
}

}  // namespace VornCore
