#pragma once

#include <exception>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The text form of a caught failure: its kind (the demangled type name) and its message, as
// "std::runtime_error: boom". An absent failure gives "nil"; a non-standard one "unknown failure".
VORN_CORE_API std::string failureText(const std::exception& e);
VORN_CORE_API std::string failureText(const std::exception_ptr& e);

}  // namespace VornCore
