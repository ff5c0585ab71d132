#pragma once

#include <stdexcept>
#include <string>

namespace VornCore {

// A failure reported by SQLite (or by the driver's own checks, with code SQLITE_ERROR): the
// result code, its extended form, and the connection's error text.
class SqlException : public std::runtime_error {
  public:
    SqlException(int code, int extendedCode, const std::string& message);
    int code() const noexcept { return code_; }
    int extendedCode() const noexcept { return extendedCode_; }

  private:
    int code_;
    int extendedCode_;
};

}  // namespace VornCore
