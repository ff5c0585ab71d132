/*
 * Converts one sampling decision to a JSON object, back from it, and to a line for logs. Writing
 * and reading share four fixed key names, and reading refuses other keys, so a key added on one
 * side must be added on the other as well.
 */
#include "core/vitals/track/TrFilterTIdInfo.h"

#include <stdexcept>

#include "core/vitals/track/TrFilterJson.h"

namespace VornCore {

nlohmann::ordered_json TrFilterTIdInfo::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["filterFlag"] = filterFlag;
    j["syncFlag"] = syncFlag;
    j["version"] = version;
    j["weight"] = weight;
    return j;
}

TrFilterTIdInfo TrFilterTIdInfo::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("TrFilterTIdInfo is not an object");
    TrFilterTIdInfo info;
    // One slot per key, in the order filterFlag, syncFlag, version, weight. A default of false or
    // 0 is also a legal stored value, so only these marks show that a key was missing.
    bool seen[4] = {false, false, false, false};
    for (const auto& [key, value] : j.items()) {
        if (key == "filterFlag" || key == "syncFlag") {
            if (!value.is_boolean())
                throw std::invalid_argument("TrFilterTIdInfo." + key + " is not a Boolean");
            (key == "filterFlag" ? info.filterFlag : info.syncFlag) = value.get<bool>();
            seen[key == "filterFlag" ? 0 : 1] = true;
        } else if (key == "version" || key == "weight") {
            if (!TrFilterJson::isInt32(value)) {
                throw std::invalid_argument("TrFilterTIdInfo." + key + " is not a 32-bit integer");
            }
            (key == "version" ? info.version : info.weight) = TrFilterJson::toInt32(value);
            seen[key == "version" ? 2 : 3] = true;
        } else {
            throw std::invalid_argument("TrFilterTIdInfo has an unknown key " + key);
        }
    }
    // Unknown keys have thrown by now, so four marks mean exactly the four expected keys.
    for (bool s : seen) {
        if (!s) throw std::invalid_argument("TrFilterTIdInfo lacks a required key");
    }
    return info;
}

std::string TrFilterTIdInfo::toString() const {
    return std::string("TrFilterTIdInfo(filterFlag=") + (filterFlag ? "true" : "false") +
           ", syncFlag=" + (syncFlag ? "true" : "false") + ", version=" + std::to_string(version) +
           ", weight=" + std::to_string(weight) + ")";
}

}  // namespace VornCore
