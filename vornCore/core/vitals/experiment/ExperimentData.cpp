/*
 * Holds the player's whole experiment state and converts it to and from one JSON text. Saving
 * writes the records, the sync bookkeeping, the variant map and the parameter tables, leaving out
 * parts that are empty or at their usual value. Loading checks the key set first, then reads each
 * part and leaves omitted ones at their defaults. The two directions must stay in step: a key that
 * saving may omit has to be optional when loading.
 */
#include "core/vitals/experiment/ExperimentData.h"

#include <functional>

#include "core/utils/LenientJson.h"
#include "core/vitals/experiment/ExperimentJson.h"

namespace VornCore {

using Json = nlohmann::ordered_json;

ExperimentData::ExperimentData(std::vector<Experiment> records, std::string syncedUser, int32_t gameExpUpdate,
                               int32_t userExpUpdateAt, int32_t userExperimentsSync, VariantsMap variantsMap,
                               ParameterInfo parameterInfo, bool firstTimeParameterEnabled)
    : arr(std::move(records)),
      lastSyncedUser(std::move(syncedUser)),
      lastGameExpUpdate(gameExpUpdate),
      lastUserExpUpdateAt(userExpUpdateAt),
      lastUserExperimentsSync(userExperimentsSync),
      experimentsVariantsMap(std::move(variantsMap)),
      experimentParameterInfo(std::move(parameterInfo)),
      isFirstTimeParameterEnabled(firstTimeParameterEnabled) {}

bool ExperimentData::operator==(const ExperimentData& o) const {
    return arr == o.arr && lastSyncedUser == o.lastSyncedUser && lastGameExpUpdate == o.lastGameExpUpdate &&
           lastUserExpUpdateAt == o.lastUserExpUpdateAt &&
           lastUserExperimentsSync == o.lastUserExperimentsSync &&
           experimentsVariantsMap == o.experimentsVariantsMap &&
           experimentParameterInfo == o.experimentParameterInfo &&
           isFirstTimeParameterEnabled == o.isFirstTimeParameterEnabled;
}

size_t ExperimentData::hashCode() const noexcept {
    size_t h = 17;
    // Each step multiplies what came before by 31, so order matters, and unsigned size_t
    // arithmetic wraps without error.
    auto mix = [&h](size_t v) { h = h * 31u + v; };
    for (const Experiment& e : arr) mix(e.hashCode());
    mix(std::hash<std::string>{}(lastSyncedUser));
    mix(std::hash<int32_t>{}(lastGameExpUpdate));
    mix(std::hash<int32_t>{}(lastUserExpUpdateAt));
    mix(std::hash<int32_t>{}(lastUserExperimentsSync));
    // A key and its value are joined by XOR into a single step, so each pair moves the hash once,
    // in the map's iteration order.
    for (const auto& [k, v] : experimentsVariantsMap)
        mix(std::hash<std::string>{}(k) ^ std::hash<int32_t>{}(v));
    for (const auto& [k, t] : experimentParameterInfo) mix(std::hash<std::string>{}(k) ^ t.hashCode());
    mix(std::hash<bool>{}(isFirstTimeParameterEnabled));
    return h;
}

std::string ExperimentData::toString() const {
    std::string out = "ExperimentData(arr=[";
    for (size_t i = 0; i < arr.size(); ++i) out += (i ? ", " : "") + arr[i].toString();
    out +=
        "], lastSyncedUser=" + lastSyncedUser + ", lastGameExpUpdate=" + std::to_string(lastGameExpUpdate) +
        ", lastUserExpUpdateAt=" + std::to_string(lastUserExpUpdateAt) +
        ", lastUserExperimentsSync=" + std::to_string(lastUserExperimentsSync) + ", experimentsVariantsMap={";
    // The maps are walked without an index, so a flag decides on the separator; it is set again
    // before the second map.
    bool first = true;
    for (const auto& [k, v] : experimentsVariantsMap) {
        out += (first ? "" : ", ") + k + "=" + std::to_string(v);
        first = false;
    }
    out += "}, experimentParameterInfo={";
    first = true;
    for (const auto& [k, t] : experimentParameterInfo) {
        out += (first ? "" : ", ") + k + "=" + t.toString();
        first = false;
    }
    return out + "}, isFirstTimeParameterEnabled=" + (isFirstTimeParameterEnabled ? "true" : "false") + ")";
}

std::string ExperimentData::toJsonText() const {
    Json json = Json::object();
    // An empty list is left out, and loading accepts its absence. The variant map below is written
    // even when empty, because loading requires that key.
    if (!arr.empty()) {
        Json list = Json::array();
        for (const Experiment& e : arr) list.push_back(e.toJson());
        json["arr"] = std::move(list);
    }
    json["lastSyncedUser"] = lastSyncedUser;
    json["lastGameExpUpdate"] = lastGameExpUpdate;
    json["lastUserExpUpdateAt"] = lastUserExpUpdateAt;
    json["lastUserExperimentsSync"] = lastUserExperimentsSync;
    Json variants = Json::object();
    // An ordered_json object stores its pairs in a vector, so reserving the final size up front
    // avoids repeated regrowth while the entries are appended.
    variants.get_ref<Json::object_t&>().reserve(experimentsVariantsMap.size());
    for (const auto& [k, v] : experimentsVariantsMap) ExperimentJson::appendUnique(variants, k, v);
    json["experimentsVariantsMap"] = std::move(variants);
    if (!experimentParameterInfo.empty()) {
        Json tables = Json::object();
        for (const auto& [k, t] : experimentParameterInfo)
            ExperimentJson::appendUnique(tables, k, t.toJson());
        json["experimentParameterInfo"] = std::move(tables);
    }
    // Only false is written. A missing key keeps the default-constructed value on loading, so the
    // round trip relies on that default being true.
    if (!isFirstTimeParameterEnabled) json["isFirstTimeParameterEnabled"] = false;
    // Replacement keeps a text that is not UTF-8 writable instead of failing the save.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ExperimentData ExperimentData::fromJsonText(std::string_view text) {
    constexpr std::string_view kRecord = "ExperimentData";
    const Json json = parseLenientJson(text, LenientNumbers::LiteralText);
    // The first list names the required keys, which toJsonText writes unconditionally; the second
    // names those it may omit. Moving a key between them changes which saved texts can still be
    // loaded.
    ExperimentJson::checkKeys(json, kRecord,
                              {"lastSyncedUser", "lastGameExpUpdate", "lastUserExpUpdateAt",
                               "lastUserExperimentsSync", "experimentsVariantsMap"},
                              {"arr", "experimentParameterInfo", "isFirstTimeParameterEnabled"});
    // Filled as a local and returned at the end, so an exception on the way leaves the caller
    // without a half-read state.
    ExperimentData data;
    if (json.contains("arr")) {
        const Json& list = ExperimentJson::member(json, "arr");
        if (!list.is_array()) ExperimentJson::fail(kRecord, "arr", "expected an array for");
        for (const Json& item : list) data.arr.push_back(Experiment::fromJson(item));
    }
    data.lastSyncedUser = ExperimentJson::text(json, kRecord, "lastSyncedUser");
    data.lastGameExpUpdate = ExperimentJson::int32(json, kRecord, "lastGameExpUpdate");
    data.lastUserExpUpdateAt = ExperimentJson::int32(json, kRecord, "lastUserExpUpdateAt");
    data.lastUserExperimentsSync = ExperimentJson::int32(json, kRecord, "lastUserExperimentsSync");
    const Json& variants = ExperimentJson::member(json, "experimentsVariantsMap");
    if (!variants.is_object())
        ExperimentJson::fail(kRecord, "experimentsVariantsMap", "expected an object for");
    for (const auto& [key, value] : variants.items()) {
        (void)value;
        // The value is looked up again by key so that the shared integer check applies; the map's
        // name is passed as the record name, with the entry's key as the field.
        data.experimentsVariantsMap.put(key, ExperimentJson::int32(variants, "experimentsVariantsMap", key));
    }
    if (json.contains("experimentParameterInfo")) {
        const Json& tables = ExperimentJson::member(json, "experimentParameterInfo");
        if (!tables.is_object())
            ExperimentJson::fail(kRecord, "experimentParameterInfo", "expected an object for");
        // Each table is parsed by its own type, and an exception from one of them ends the whole
        // load.
        for (const auto& [key, table] : tables.items())
            data.experimentParameterInfo.put(key, ParameterizedExperimentDataClass::fromJson(table));
    }
    if (json.contains("isFirstTimeParameterEnabled"))
        data.isFirstTimeParameterEnabled =
            ExperimentJson::boolean(json, kRecord, "isFirstTimeParameterEnabled");
    return data;
}

}  // namespace VornCore
