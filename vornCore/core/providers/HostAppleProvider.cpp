/*
 * Forwards Apple sign-in and sign-out to the two function values given at construction. Both
 * operations log their own opening lines and then run the host's call through callGuarded, which
 * brackets it with log lines and stops whatever it throws. Nothing is returned, so a caller cannot
 * tell from the call whether it failed.
 */
#include "core/providers/HostAppleProvider.h"

#include <exception>
#include <string>
#include <utility>

#include "core/providers/HostFunctionGuard.h"
#include "core/providers/PlovaCodeBridge.h"
#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"

namespace VornCore {

HostAppleProvider::HostAppleProvider(LoginFunction loginFunction, LogoutFunction logoutFunction)
    : loginFunction_(std::move(loginFunction)), logoutFunction_(std::move(logoutFunction)) {}

void HostAppleProvider::callGuarded(std::string_view operation, std::string_view functionName,
                                    const std::function<void()>& call) noexcept {
    const std::string prefix = std::string(operation) + " :- ";
    logMessage(LoggerConstants::INFO, prefix + "Calling Plova " + std::string(functionName),
               PlovaCodeBridge::TAG);
    try {
        // Runs on the caller's thread before callGuarded returns, which is why the callers'
        // lambdas may capture by reference.
        call();
        logMessage(LoggerConstants::DEBUGGING,
                   prefix + "Plova " + std::string(functionName) + " call completed", PlovaCodeBridge::TAG);
    } catch (...) {
        // The exception must be taken inside the handler, as std::current_exception gives null
        // outside it.
        logHostFunctionFailure(operation, functionName, std::current_exception());
    }
}

void HostAppleProvider::login(const std::string& permissions) {
    logMessage(LoggerConstants::DEBUGGING, "AppleProvider.login :- Plova Apple provider login called",
               PlovaCodeBridge::TAG);
    logMessage(LoggerConstants::DEBUGGING, "AppleProvider.login :- Permissions: '" + permissions + "'",
               PlovaCodeBridge::TAG);
    callGuarded("AppleProvider.login", "loginFunction", [&] {
        // An empty function value is skipped here, inside the guarded call, so the "Calling" and
        // "call completed" lines are logged even then.
        if (loginFunction_) loginFunction_(permissions);
    });
}

void HostAppleProvider::logout() {
    logMessage(LoggerConstants::DEBUGGING, "AppleProvider.logout :- Plova Apple provider logout called",
               PlovaCodeBridge::TAG);
    callGuarded("AppleProvider.logout", "logoutFunction", [&] {
        if (logoutFunction_) logoutFunction_();
    });
}

}  // namespace VornCore
