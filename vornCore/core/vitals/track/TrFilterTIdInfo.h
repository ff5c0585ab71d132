#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace VornCore {

// One sampling rule's decision on this device and the rule settings it was drawn with. A value
// type: two are equal when all four fields are.
struct TrFilterTIdInfo {
    bool filterFlag = false;  // this device drops the rule's events
    bool syncFlag = false;    // dropped events of the rule are still reported
    int32_t version = 0;      // the rule version the decision was drawn for
    int32_t weight = 0;       // chooses between rules that match the same event

    bool operator==(const TrFilterTIdInfo&) const = default;

    // {"filterFlag":..,"syncFlag":..,"version":..,"weight":..}, keys in that order.
    nlohmann::ordered_json toJson() const;
    // Strict: exactly the four keys, each of its own type; anything else fails with
    // std::invalid_argument.
    static TrFilterTIdInfo fromJson(const nlohmann::json& j);

    // "TrFilterTIdInfo(filterFlag=true, syncFlag=false, version=2, weight=5)", for log lines.
    std::string toString() const;
};

}  // namespace VornCore
