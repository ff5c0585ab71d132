#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "VornExport.h"
#include "core/utils/OrderedMap.h"

namespace VornCore {

// The per-variant parameter values of one experiment version: for each parameter key (in
// insertion order) one value per variant, element v for variant number v.
class ParameterizedExperimentDataClass {
  public:
    using Params = OrderedMap<std::string, std::vector<std::string>>;

    ParameterizedExperimentDataClass() = default;
    ParameterizedExperimentDataClass(std::string tableVersion, Params tableParams)
        : version(std::move(tableVersion)), params(std::move(tableParams)) {}

    bool operator==(const ParameterizedExperimentDataClass& other) const {
        return version == other.version && params == other.params;
    }
    size_t hashCode() const noexcept;
    // "ParameterizedExperimentDataClass(version=3, params={color=[red, blue]})".
    std::string toString() const;

    // {"version":..,"params":{key:[..]}}.
    VORN_CORE_HIDDEN nlohmann::ordered_json toJson() const;
    // Both keys required, no other; "params" an object of arrays of texts. Fails with
    // std::invalid_argument.
    VORN_CORE_HIDDEN static ParameterizedExperimentDataClass fromJson(const nlohmann::ordered_json& json);
    // The "params" object alone, as the game receives it.
    VORN_CORE_HIDDEN static nlohmann::ordered_json paramsJson(const Params& params);

    std::string version;
    Params params;
};

}  // namespace VornCore
