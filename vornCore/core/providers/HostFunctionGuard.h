#pragma once

#include <exception>
#include <string_view>

namespace VornCore {

// Logs, at error level under the host-provider tag, that a host function value failed:
// "<operation> :- ERROR: Exception calling Plova <functionName> - <message>" (the failure's own
// message, "null" when it has none).
void logHostFunctionFailure(std::string_view operation, std::string_view functionName,
                            const std::exception_ptr& failure) noexcept;

// Runs `call` (a host function value); when it fails, logs the failure as above and answers with
// `fallback()`, the fallback provider's answer, so that no failure of the host passes through
// the core.
template <class Call, class Fallback>
auto callHostFunction(std::string_view operation, std::string_view functionName, Call&& call,
                      Fallback&& fallback) -> decltype(fallback()) {
    try {
        return call();
    } catch (...) {
        logHostFunctionFailure(operation, functionName, std::current_exception());
    }
    return fallback();
}

}  // namespace VornCore
