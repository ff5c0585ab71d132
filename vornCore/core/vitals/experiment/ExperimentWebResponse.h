#pragma once

#include <cstdint>
#include <string>

#include "VornExport.h"
#include "core/vitals/requestHandler/BaseWebResponse.h"

namespace VornCore {

// The experiment worker's reply: {"s": Boolean, "c": text, "a": text, "d": {text: text},
// "ts": integer}. Every key is required and strictly typed ("ts" a JSON integer within int64);
// keys the record does not know are ignored.
class ExperimentWebResponse {
  public:
    using Data = BaseWebResponse::Data;

    ExperimentWebResponse(bool s, std::string c, std::string a, Data d, int64_t ts);

    bool s() const noexcept { return reply_.success(); }
    const std::string& c() const noexcept { return reply_.controller(); }
    const std::string& a() const noexcept { return reply_.action(); }
    const Data& d() const noexcept { return reply_.data(); }
    int64_t ts() const noexcept { return ts_; }

    // Fails with std::invalid_argument naming the missing or mistyped key, or with the parser's
    // failure for text that is no JSON.
    VORN_CORE_HIDDEN static ExperimentWebResponse decode(const std::string& json);
    // Compact JSON with the five keys in declaration order.
    std::string toJson() const;

    // Equality over the five fields (the order of "d" does not count).
    bool operator==(const ExperimentWebResponse& other) const;
    // The reply record's hash (s, c, a, d) combined with the Java hash of ts, multiplier 31.
    int32_t hashCode() const;
    // "ExperimentWebResponse(s=true, c=uea, a=fe, d={userExp=...}, ts=1700000000)"
    std::string toString() const;

  private:
    ExperimentWebResponse(BaseWebResponse reply, int64_t ts) : reply_(std::move(reply)), ts_(ts) {}

    BaseWebResponse reply_;  // s, c, a and d: the maker's reply record
    int64_t ts_;
};

}  // namespace VornCore
