/*
 * Turns the sampling filter's state into compact JSON text and back. Writing goes through ordered
 * objects, so keys come out in the order they are assigned. Reading goes through the depth-bounded
 * parser of TrFilterJson and checks a value's type before taking it; the first mismatch throws, so
 * a caller never receives a half-filled result. The condition map travels inside the state as JSON
 * text of its own, with a separate pair of functions to encode and decode it, and reading the
 * state leaves that text undecoded.
 */
#include "core/vitals/track/TrFilterData.h"

#include <stdexcept>

#include "core/vitals/track/TrFilterJson.h"

namespace VornCore {
namespace {

// Text that the host handed in (the country) may not be valid UTF-8; it is written with the
// replacement character rather than failing the whole save.
std::string compact(const nlohmann::ordered_json& j) {
    // An indent of -1 gives one line without blanks, and the false leaves non-ASCII characters as
    // UTF-8 instead of escaping them.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int32_t requireInt32(const nlohmann::json& v, const std::string& key) {
    if (!TrFilterJson::isInt32(v))
        throw std::invalid_argument("TrFilterData." + key + " is not a 32-bit integer");
    return TrFilterJson::toInt32(v);
}

// JSON object keys are text, so a tid written as a key has to be read back from its decimal form.
int32_t requireTid(const std::string& text) {
    auto tid = TrFilterJson::parseInt32(text);
    if (!tid) throw std::invalid_argument("tid key \"" + text + "\" is not a 32-bit integer");
    return *tid;
}

}  // namespace

std::string TrFilterData::toJsonText() const {
    nlohmann::ordered_json tids = nlohmann::ordered_json::object();
    for (const auto& [tid, info] : trFilterTIdData) tids[std::to_string(tid)] = info.toJson();
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["trFilterTIdData"] = std::move(tids);
    j["lastTrFilterSyncTime"] = lastTrFilterSyncTime;
    j["configSize"] = configSize;
    j["country"] = country;
    j["tfConfigMap"] = tfConfigMap;
    j["trackingFiredTS"] = trackingFiredTS;
    return compact(j);
}

TrFilterData TrFilterData::fromJsonText(const std::string& text) {
    const nlohmann::json j = TrFilterJson::parseBounded(text);
    if (!j.is_object()) throw std::invalid_argument("TrFilterData is not a JSON object");
    TrFilterData data;
    // A missing key leaves its field at the default, which looks the same as a stored 0 or empty
    // text, so presence is noted separately.
    bool hasSync = false, hasSize = false, hasCountry = false, hasFired = false;
    for (const auto& [key, value] : j.items()) {
        if (key == "trFilterTIdData") {
            // Null counts as absent for the two optional keys; for the four required ones it fails
            // the type check.
            if (value.is_null()) continue;
            if (!value.is_object())
                throw std::invalid_argument("TrFilterData.trFilterTIdData is not an object");
            for (const auto& [tidText, info] : value.items()) {
                // Two spellings of one tid share an entry: with "+7" and "7" both present, "7"
                // comes later in key order and its decision stays.
                data.trFilterTIdData[requireTid(tidText)] = TrFilterTIdInfo::fromJson(info);
            }
        } else if (key == "lastTrFilterSyncTime") {
            data.lastTrFilterSyncTime = requireInt32(value, key);
            hasSync = true;
        } else if (key == "configSize") {
            data.configSize = requireInt32(value, key);
            // Both ends are allowed: 0 and 10000 pass, -1 and 10001 throw.
            if (data.configSize < 0 || data.configSize > MAX_CONFIG_SIZE) {
                throw std::invalid_argument("TrFilterData.configSize " + std::to_string(data.configSize) +
                                            " is outside 0.." + std::to_string(MAX_CONFIG_SIZE));
            }
            hasSize = true;
        } else if (key == "country") {
            if (!value.is_string()) throw std::invalid_argument("TrFilterData.country is not a string");
            data.country = value.get<std::string>();
            hasCountry = true;
        } else if (key == "tfConfigMap") {
            if (value.is_null()) continue;
            if (!value.is_string()) throw std::invalid_argument("TrFilterData.tfConfigMap is not a string");
            data.tfConfigMap = value.get<std::string>();
        } else if (key == "trackingFiredTS") {
            data.trackingFiredTS = requireInt32(value, key);
            hasFired = true;
        } else {
            throw std::invalid_argument("TrFilterData has an unknown key " + key);
        }
    }
    if (!hasSync || !hasSize || !hasCountry || !hasFired) {
        throw std::invalid_argument("TrFilterData lacks a required key");
    }
    return data;
}

// The tids come from an ordered set, so equal maps give equal text: key k with value v and tids 3
// and 1 becomes {"k":{"v":[1,3]}}.
std::string TrFilterData::encodeConditionMap(const TrFilterConditionMap& map) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [key, values] : map) {
        nlohmann::ordered_json byValue = nlohmann::ordered_json::object();
        for (const auto& [value, tids] : values) byValue[value] = tids;
        j[key] = std::move(byValue);
    }
    return compact(j);
}

TrFilterConditionMap TrFilterData::decodeConditionMap(const std::string& text) {
    const nlohmann::json j = TrFilterJson::parseBounded(text);
    if (!j.is_object()) throw std::invalid_argument("condition map is not a JSON object");
    TrFilterConditionMap map;
    for (const auto& [key, values] : j.items()) {
        if (!values.is_object())
            throw std::invalid_argument("condition map entry " + key + " is not an object");
        // Making the entry before walking its values keeps a key whose object is empty; the set
        // below does the same for a value with no tids.
        auto& byValue = map[key];
        for (const auto& [value, tids] : values.items()) {
            if (!tids.is_array())
                throw std::invalid_argument("condition map tids of " + key + " are not an array");
            auto& set = byValue[value];
            for (const auto& tid : tids) {
                if (!TrFilterJson::isInt32(tid))
                    throw std::invalid_argument("condition map tid is not an integer");
                // Repeated tids collapse: [4,4,2] decodes to the set of 2 and 4.
                set.insert(TrFilterJson::toInt32(tid));
            }
        }
    }
    return map;
}

}  // namespace VornCore
