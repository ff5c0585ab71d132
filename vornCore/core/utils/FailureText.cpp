#include "core/utils/FailureText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace VornCore {

std::string failureText(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string kind = (status == 0 && demangled) ? demangled.get() : mangled;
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

}  // namespace VornCore
