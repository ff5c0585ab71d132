#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// A boxed Boolean, for a truth value that crosses the library boundary inside a generic value
// (the answer of the host's Facebook logged-in function).
class VORN_CORE_API VornCoreBoolean {
  public:
    explicit VornCoreBoolean(bool value) noexcept : value_(value) {}
    bool boolValue() const noexcept { return value_; }
    // "true" or "false".
    std::string toString() const noexcept;
    bool operator==(const VornCoreBoolean& other) const noexcept { return value_ == other.value_; }

  private:
    bool value_;
};

}  // namespace VornCore
