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

// Runs `body`; a failure that escapes it goes to `onFailure` (which must not fail) and the caller
// gets `neutral` instead. The one catch site of the guards below.
template <class R, class F, class OnFailure>
R guardCaught(R neutral, F&& body, OnFailure&& onFailure) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        onFailure(std::current_exception());
        return neutral;
    }
}

// `body`, an operation without a result, as one whose result is 0 (for the forms below).
template <class F>
auto withoutResult(F& body) {
    return [&body] {
        body();
        return 0;
    };
}

// The rule of every operation that vornCore exports: no failure crosses the library boundary.
// guardBoundary runs `body`; a failure that escapes it is logged at error level (6) under `tag`
// as "<operation> failed: <kind>: <message>" and the caller gets `neutral` instead.
//
//   return guardBoundary("vorn", "getContext", std::any{}, [&] { return readContext(); });
template <class R, class F>
R guardBoundary(std::string_view tag, std::string_view operation, R neutral, F&& body) noexcept {
    return guardCaught(std::move(neutral), std::forward<F>(body), [&](const std::exception_ptr& e) noexcept {
        try {
            logMessage(6, std::string(operation) + " failed: " + failureText(e), tag);
        } catch (...) {
            // Out of memory while reporting: nothing more can be done, and the rule still holds.
        }
    });
}

// The reporting form, for core operations whose caught failures also go to the host: a failure
// that escapes `body` is logged at error level under `tag` as prefix + "<kind>: <message>", then
// handed to the host's exception sink (ModuleLogger::failure), and the caller gets `neutral`.
//
//   return guardReporting(kTag, "Error in getChosenVariant : ", std::string(), [&] { ... });
template <class R, class F>
R guardReporting(std::string_view tag, std::string_view prefix, R neutral, F&& body) noexcept {
    return guardCaught(std::move(neutral), std::forward<F>(body),
                       [&](const std::exception_ptr& e) noexcept { ModuleLogger(tag).failure(prefix, e); });
}

// The only-logged form, for the catch sites whose failures are written to the log and not told
// to the host: a failure that escapes `body` is logged at error level under `tag` as
// prefix + "<kind>: <message>" (ModuleLogger::logged), and the caller gets `neutral`.
template <class R, class F>
R guardLogging(std::string_view tag, std::string_view prefix, R neutral, F&& body) noexcept {
    return guardCaught(std::move(neutral), std::forward<F>(body),
                       [&](const std::exception_ptr& e) noexcept { ModuleLogger(tag).logged(prefix, e); });
}

// The same for operations without a result.
template <class F>
void guardBoundary(std::string_view tag, std::string_view operation, F&& body) noexcept {
    guardBoundary(tag, operation, 0, withoutResult(body));
}
template <class F>
void guardReporting(std::string_view tag, std::string_view prefix, F&& body) noexcept {
    guardReporting(tag, prefix, 0, withoutResult(body));
}
template <class F>
void guardLogging(std::string_view tag, std::string_view prefix, F&& body) noexcept {
    guardLogging(tag, prefix, 0, withoutResult(body));
}

}  // namespace VornCore
