#pragma once

#include <stdexcept>
#include <string>

#include "VornExport.h"

namespace VornCore {

// A failure reported by SQLite (or by the driver's own checks, with code SQLITE_ERROR): the
// result code, its extended form, and the connection's error text.
class VORN_CORE_API SqlException : public std::runtime_error {
public:
    SqlException(int code, int extendedCode, const std::string& message);
    int code() const noexcept { return code_; }
    int extendedCode() const noexcept { return extendedCode_; }

private:
    int code_;
    int extendedCode_;
};

}  // namespace VornCore
