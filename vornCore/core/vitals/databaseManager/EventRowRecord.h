#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/JavaHash.h"
#include "core/vitals/databaseManager/RecordName.h"

namespace VornCore {

// An immutable row of an event table (id, trackId, dataHash, b, rid), under the record name
// `Name`. Field-wise equality; a hash that starts from the id's hash and, for each further field
// in order, multiplies by 31 and adds the field's hash (wrapping 32-bit arithmetic, fields hashed
// by the Java rules); a copy with chosen fields replaced; and the text form
// "<Name>(id=1, trackId=1, dataHash=..., b=..., rid=...)".
template <RecordName Name>
class EventRowRecord {
  public:
    EventRowRecord(int64_t id, int64_t trackId, std::string dataHash, std::string b, std::string rid)
        : id_(id),
          trackId_(trackId),
          dataHash_(std::move(dataHash)),
          b_(std::move(b)),
          rid_(std::move(rid)) {}

    int64_t id() const noexcept { return id_; }
    int64_t trackId() const noexcept { return trackId_; }
    const std::string& dataHash() const noexcept { return dataHash_; }
    const std::string& b() const noexcept { return b_; }
    const std::string& rid() const noexcept { return rid_; }

    bool operator==(const EventRowRecord& other) const = default;

    int32_t hash() const noexcept {
        uint32_t h = static_cast<uint32_t>(javaLongHash(id_));
        h = 31u * h + static_cast<uint32_t>(javaLongHash(trackId_));
        h = 31u * h + static_cast<uint32_t>(javaStringHash(dataHash_));
        h = 31u * h + static_cast<uint32_t>(javaStringHash(b_));
        h = 31u * h + static_cast<uint32_t>(javaStringHash(rid_));
        return static_cast<int32_t>(h);
    }

    EventRowRecord doCopy(std::optional<int64_t> id = std::nullopt,
                          std::optional<int64_t> trackId = std::nullopt,
                          std::optional<std::string> dataHash = std::nullopt,
                          std::optional<std::string> b = std::nullopt,
                          std::optional<std::string> rid = std::nullopt) const {
        return EventRowRecord(id.value_or(id_), trackId.value_or(trackId_), dataHash.value_or(dataHash_),
                              b.value_or(b_), rid.value_or(rid_));
    }

    std::string toString() const {
        return std::string(Name.view()) + "(id=" + std::to_string(id_) +
               ", trackId=" + std::to_string(trackId_) + ", dataHash=" + dataHash_ + ", b=" + b_ +
               ", rid=" + rid_ + ")";
    }

  private:
    int64_t id_;
    int64_t trackId_;
    std::string dataHash_;
    std::string b_;
    std::string rid_;
};

}  // namespace VornCore
