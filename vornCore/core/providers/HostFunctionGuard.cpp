#include "core/providers/HostFunctionGuard.h"

#include <string>

#include "core/providers/PlovaCodeBridge.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"

namespace VornCore {
namespace {

// The failure's own message, "null" when it has none.
std::string failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return what.empty() ? "null" : what;
    } catch (...) {
        return "null";
    }
}

}  // namespace

void logHostFunctionFailure(std::string_view operation, std::string_view functionName,
                            const std::exception_ptr& failure) noexcept {
    try {
        logMessage(LoggerConstants::ERROR,
                   std::string(operation) + " :- ERROR: Exception calling Plova " +
                       std::string(functionName) + " - " + failureMessage(failure),
                   PlovaCodeBridge::TAG);
    } catch (...) {
        // Nothing left to tell: the line itself could not be built.
    }
}

}  // namespace VornCore
