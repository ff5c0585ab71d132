#pragma once

#include <exception>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The text form of a caught failure: its kind (the demangled type name) and its message, as
// "std::runtime_error: boom". An absent failure gives "nil"; a non-standard one "unknown failure".
VORN_CORE_API std::string failureText(const std::exception& e);
VORN_CORE_API std::string failureText(const std::exception_ptr& e);

// The failure's own message alone, "null" when it has none (an empty message, or a failure that
// is not a std::exception). The form of the lines that name only what went wrong.
VORN_CORE_API std::string failureMessage(const std::exception_ptr& e);

// The failure's text followed by each of its causes (failures nested with std::throw_with_nested),
// each on a line of its own introduced by "Caused by: ". The form log lines carry.
VORN_CORE_API std::string failureFullText(const std::exception_ptr& e);

}  // namespace VornCore
