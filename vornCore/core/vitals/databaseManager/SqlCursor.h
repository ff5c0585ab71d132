#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VornCore {

// The current result row of a select, columns numbered from 0 in the statement's order. Valid
// only inside the row callback that receives it.
class SqlCursor {
  public:
    virtual ~SqlCursor() = default;
    // The column as a 64-bit integer; absent for NULL.
    virtual std::optional<int64_t> getLong(int index) const = 0;
    // The column as text; absent for NULL.
    virtual std::optional<std::string> getString(int index) const = 0;
};

}  // namespace VornCore
