/*
 * Converts an experiment's version and parameter lists to and from JSON, and gives them a text
 * form and a hash. Reading checks the record's shape and gathers the lists in a local map first,
 * so a malformed record fails before an object is built. Writing goes through paramsJson, which
 * also serves callers that need the parameters alone.
 */
#include "core/vitals/experiment/ParameterizedExperimentDataClass.h"

#include <functional>

#include "core/vitals/experiment/ExperimentJson.h"

namespace VornCore {

// Key order counts, and list boundaries are not mixed in: {a=[b]} and {a=[], b=[]} both fold a
// then b and collide, which operator== then tells apart.
size_t ParameterizedExperimentDataClass::hashCode() const noexcept {
    size_t h = std::hash<std::string>{}(version);
    for (const auto& [key, values] : params) {
        h = h * 31u + std::hash<std::string>{}(key);
        for (const std::string& v : values) h = h * 31u + std::hash<std::string>{}(v);
    }
    return h;
}

std::string ParameterizedExperimentDataClass::toString() const {
    std::string out = "ParameterizedExperimentDataClass(version=" + version + ", params={";
    bool first = true;
    for (const auto& [key, values] : params) {
        if (!first) out += ", ";
        first = false;
        out += key + "=[";
        for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
        out += "]";
    }
    return out + "})";
}

nlohmann::ordered_json ParameterizedExperimentDataClass::paramsJson(const Params& params) {
    // Starting from object() makes empty params come out as {} and not null; ordered_json keeps
    // the keys in the map's order.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, values] : params) json[key] = values;
    return json;
}

nlohmann::ordered_json ParameterizedExperimentDataClass::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["version"] = version;
    json["params"] = paramsJson(params);
    return json;
}

ParameterizedExperimentDataClass ParameterizedExperimentDataClass::fromJson(
    const nlohmann::ordered_json& json) {
    constexpr std::string_view kRecord = "ParameterizedExperimentDataClass";
    ExperimentJson::checkKeys(json, kRecord, {"version", "params"});
    const auto& object = ExperimentJson::member(json, "params");
    if (!object.is_object()) ExperimentJson::fail(kRecord, "params", "expected an object for");
    Params params;
    for (const auto& [key, list] : object.items()) {
        if (!list.is_array()) ExperimentJson::fail(kRecord, key, "expected an array of strings for");
        std::vector<std::string> values;
        for (const auto& item : list) {
            if (!item.is_string() && !item.is_number())
                ExperimentJson::fail(kRecord, key, "expected an array of strings for");
            // A bare number is kept as its JSON text, so [1, 0.5] becomes "1" and "0.5", and
            // toJson later writes those as strings.
            values.push_back(item.is_string() ? item.get<std::string>() : item.dump());
        }
        params.put(key, std::move(values));
    }
    return ParameterizedExperimentDataClass(ExperimentJson::text(json, kRecord, "version"),
                                            std::move(params));
}

}  // namespace VornCore
