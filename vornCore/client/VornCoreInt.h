#pragma once

#include <cstdint>
#include <string>

#include "VornExport.h"

namespace VornCore {

// A boxed signed 32-bit integer, for a number that crosses the library boundary inside a
// generic value (the time stamp handed to the host's crypto functions).
class VORN_CORE_API VornCoreInt {
  public:
    explicit VornCoreInt(int32_t value) noexcept : value_(value) {}
    int32_t intValue() const noexcept { return value_; }
    // The decimal text.
    std::string toString() const noexcept;
    bool operator==(const VornCoreInt& other) const noexcept { return value_ == other.value_; }

  private:
    int32_t value_;
};

}  // namespace VornCore
