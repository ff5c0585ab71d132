/*
 * Builds one log line from tag, message and failure text and hands it to the system log in a
 * single write, after the level filter has let it through.
 */
#include "core/utils/logger/LogMessage.h"

#include <string>

#include "core/utils/FailureText.h"
#include "core/utils/logger/LoggerConstants.h"
#include "log/SystemLog.h"

namespace VornCore {

void logMessage(int32_t level, std::string_view msg, std::exception_ptr t,
                std::optional<std::string_view> customTag) noexcept {
    // Tested before any string is built, so a filtered line costs no allocation; a level equal to
    // the minimum is written.
    if (level < LoggerConstants::logLevel()) return;
    try {
        std::string line;
        line.reserve(msg.size() + 32 + (customTag ? customTag->size() : 0));
        line += '[';
        if (customTag) {
            line += "Vorn>";
            line += *customTag;
        } else {
            line += LoggerConstants::TAG;
        }
        line += "] ";
        if (!msg.empty()) {
            line += "=> ";
            line += msg;
        }
        if (t) {
            line += "\n Throwable: ";
            line += failureFullText(t);
        }
        VornPlatform::SystemLog::write(line);
    } catch (...) {
        // Logging must never fail its caller.
    }
}

}  // namespace VornCore
