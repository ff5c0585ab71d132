#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VornCore {

// Positional parameters of a statement about to run, numbered from 0 in bind order. An absent
// value binds NULL.
class SqlPreparedStatement {
  public:
    virtual ~SqlPreparedStatement() = default;
    virtual void bindLong(int index, std::optional<int64_t> value) = 0;
    virtual void bindString(int index, std::optional<std::string_view> value) = 0;
};

}  // namespace VornCore
