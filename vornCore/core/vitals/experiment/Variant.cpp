/*
 * Gives a variant its hash, text and JSON forms; reading checks the key set before it converts
 * either value, so a bad record yields no object.
 */
#include "core/vitals/experiment/Variant.h"

#include <functional>

#include "core/vitals/experiment/ExperimentJson.h"
#include "core/vitals/track/TrFilterJson.h"

namespace VornCore {

size_t Variant::hashCode() const noexcept {
    // The standard hash gives 0.0 and -0.0 one value, which is needed because operator== treats
    // them as equal.
    return std::hash<int32_t>{}(name)*31u + std::hash<double>{}(prob);
}

std::string Variant::toString() const {
    return "Variant(name=" + std::to_string(name) + ", prob=" + TrFilterJson::numberText(prob) + ")";
}

nlohmann::ordered_json Variant::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name;
    json["prob"] = prob;
    return json;
}

Variant Variant::fromJson(const nlohmann::ordered_json& json) {
    ExperimentJson::checkKeys(json, "Variant", {"name", "prob"});
    return Variant(ExperimentJson::int32(json, "Variant", "name"),
                   ExperimentJson::decimal(json, "Variant", "prob"));
}

}  // namespace VornCore
