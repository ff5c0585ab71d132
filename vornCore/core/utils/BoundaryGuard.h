#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"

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

// The same for operations without a result.
template <class F>
void guardBoundary(std::string_view tag, std::string_view operation, F&& body) noexcept {
    guardBoundary(tag, operation, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

}  // namespace VornCore
