#include "core/utils/FailureText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace VornCore {

std::string failureText(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string kind = (status == 0 && demangled) ? demangled.get() : mangled;
    // A failure thrown with std::throw_with_nested is of a wrapper type; name the one thrown.
    static constexpr std::string_view kNested = "std::_Nested_exception<";
    if (kind.starts_with(kNested) && kind.ends_with('>'))
        kind = kind.substr(kNested.size(), kind.size() - kNested.size() - 1);
    return kind + ": " + e.what();
}

std::string failureText(const std::exception_ptr& e) {
    if (!e) return "nil";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return failureText(ex);
    } catch (...) {
        return "unknown failure";
    }
}

std::string failureMessage(const std::exception_ptr& e) {
    if (!e) return "null";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        const std::string what = ex.what();
        return what.empty() ? "null" : what;
    } catch (...) {
        return "null";
    }
}

std::string failureFullText(const std::exception_ptr& e) {
    std::string out = failureText(e);
    std::exception_ptr current = e;
    // A bound on the depth guards against a cause chain that loops back on itself.
    for (int depth = 0; current && depth < 32; ++depth) {
        std::exception_ptr cause;
        try {
            std::rethrow_exception(current);
        } catch (const std::nested_exception& nested) {
            cause = nested.nested_ptr();
        } catch (...) {
            // No nested cause: the chain ends here.
        }
        if (!cause) break;
        out += "\nCaused by: " + failureText(cause);
        current = cause;
    }
    return out;
}

}  // namespace VornCore
