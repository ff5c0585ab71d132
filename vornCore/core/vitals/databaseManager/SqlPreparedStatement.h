#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VornCore {

// Positional parameters of a statement about to run, numbered from 0 in bind order. An absent
// value binds NULL. A text is bound without a copy: the characters must stay valid until the
// statement has run, that is until the driver call that binds it returns (its bindings are
// cleared before then).
class SqlPreparedStatement {
  public:
    virtual ~SqlPreparedStatement() = default;
    virtual void bindLong(int index, std::optional<int64_t> value) = 0;
    virtual void bindString(int index, std::optional<std::string_view> value) = 0;
};

}  // namespace VornCore
