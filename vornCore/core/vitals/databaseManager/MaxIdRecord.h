#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/JavaHash.h"
#include "core/vitals/databaseManager/RecordName.h"

namespace VornCore {

// The result row of a table's MAX(id) select under the record name `Name`: `maxId`, absent for an
// empty table. Equality, hash (0 for an absent value), copy and the text form
// "<Name>(maxId=9)" / "<Name>(maxId=null)".
template <RecordName Name>
class MaxIdRecord {
  public:
    explicit MaxIdRecord(std::optional<int64_t> maxId) : maxId_(maxId) {}

    const std::optional<int64_t>& maxId() const noexcept { return maxId_; }

    bool operator==(const MaxIdRecord& other) const = default;
    int32_t hash() const noexcept { return maxId_ ? javaLongHash(*maxId_) : 0; }
    MaxIdRecord doCopy(std::optional<int64_t> maxId) const { return MaxIdRecord(maxId); }

    std::string toString() const {
        return std::string(Name.view()) +
               "(maxId=" + (maxId_ ? std::to_string(*maxId_) : std::string("null")) + ")";
    }

  private:
    std::optional<int64_t> maxId_;
};

}  // namespace VornCore
