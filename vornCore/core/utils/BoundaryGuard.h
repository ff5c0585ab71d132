#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {

// The rule of every operation that vornCore exports: no failure crosses the library boundary.
// guardBoundary runs `body`; a failure that escapes it is logged at error level (6) under `tag`
// as "<operation> failed: <kind>: <message>" and the caller gets `neutral` instead.
//
//   return guardBoundary("vorn", "getContext", std::any{}, [&] { return readContext(); });
template <class R, class F>
R guardBoundary(std::string_view tag, std::string_view operation, R neutral, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        try {
            logMessage(6, std::string(operation) + " failed: " + failureText(std::current_exception()), tag);
        } catch (...) {
            // Out of memory while reporting: nothing more can be done, and the rule still holds.
        }
        return neutral;
    }
}

// The reporting form, for core operations whose caught failures also go to the host: a failure
// that escapes `body` is logged at error level under `tag` as prefix + "<kind>: <message>", then
// handed to the host's exception sink (ModuleLogger::failure), and the caller gets `neutral`.
//
//   return guardReporting(kTag, "Error in getChosenVariant : ", std::string(), [&] { ... });
template <class R, class F>
R guardReporting(std::string_view tag, std::string_view prefix, R neutral, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        ModuleLogger(tag).failure(prefix, std::current_exception());
        return neutral;
    }
}

template <class F>
void guardReporting(std::string_view tag, std::string_view prefix, F&& body) noexcept {
    guardReporting(tag, prefix, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

// The only-logged form, for the catch sites whose failures are written to the log and not told
// to the host: a failure that escapes `body` is logged at error level under `tag` as
// prefix + "<kind>: <message>" (ModuleLogger::logged), and the caller gets `neutral`.
template <class R, class F>
R guardLogging(std::string_view tag, std::string_view prefix, R neutral, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        ModuleLogger(tag).logged(prefix, std::current_exception());
        return neutral;
    }
}

template <class F>
void guardLogging(std::string_view tag, std::string_view prefix, F&& body) noexcept {
    guardLogging(tag, prefix, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

// The same for operations without a result.
template <class F>
void guardBoundary(std::string_view tag, std::string_view operation, F&& body) noexcept {
    guardBoundary(tag, operation, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

}  // namespace VornCore
