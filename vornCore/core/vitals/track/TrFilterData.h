#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/vitals/track/TrFilterTIdInfo.h"

namespace VornCore {

// tid -> this device's decision for that sampling rule.
using TrFilterTIdMap = std::map<int32_t, TrFilterTIdInfo>;
// The condition map: condition key -> condition value -> the tids whose rule accepts that value.
using TrFilterConditionMap = std::map<std::string, std::map<std::string, std::set<int32_t>>>;

// The content of the sampling filter's state file. Written with all six keys in field order as
// compact JSON; read strictly (an unknown key, a missing required key or a value of the wrong type
// rejects the whole file).
struct TrFilterData {
    // Upper bound of a configuration's row count, and so of the matching scratch table that is
    // sized from it; a state file naming more is rejected.
    static constexpr int32_t MAX_CONFIG_SIZE = 10000;

    TrFilterTIdMap trFilterTIdData;  // optional when reading; absent means empty
    int32_t lastTrFilterSyncTime = 0;
    int32_t configSize = 0;  // 0 .. MAX_CONFIG_SIZE
    std::string country;
    std::string tfConfigMap;  // the condition map as its own JSON text; optional, absent means ""
    int32_t trackingFiredTS = 0;

    bool operator==(const TrFilterData&) const = default;

    std::string toJsonText() const;
    // Fails with std::invalid_argument (or nlohmann::json::parse_error for text that is no JSON).
    static TrFilterData fromJsonText(const std::string& text);

    // {"<key>":{"<value>":[tid,...],...},...} as compact JSON.
    static std::string encodeConditionMap(const TrFilterConditionMap& map);
    // The reverse; the shape must be exactly that (objects of objects of arrays of 32-bit
    // integers), else std::invalid_argument.
    static TrFilterConditionMap decodeConditionMap(const std::string& text);
};

}  // namespace VornCore
