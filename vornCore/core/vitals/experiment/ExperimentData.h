#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VornExport.h"
#include "core/utils/OrderedMap.h"
#include "core/vitals/experiment/Experiment.h"
#include "core/vitals/experiment/ParameterizedExperimentDataClass.h"

namespace VornCore {

// The content of the user-experiments file: the player's records, the server's assignments,
// the parameter tables and the sync stamps.
class ExperimentData {
  public:
    using VariantsMap = OrderedMap<std::string, int32_t>;
    using ParameterInfo = OrderedMap<std::string, ParameterizedExperimentDataClass>;

    ExperimentData() = default;
    ExperimentData(std::vector<Experiment> arr, std::string lastSyncedUser, int32_t lastGameExpUpdate,
                   int32_t lastUserExpUpdateAt, int32_t lastUserExperimentsSync,
                   VariantsMap experimentsVariantsMap, ParameterInfo experimentParameterInfo,
                   bool isFirstTimeParameterEnabled);

    ExperimentData copy() const { return *this; }
    bool operator==(const ExperimentData& other) const;
    size_t hashCode() const noexcept;
    std::string toString() const;

    // Compact JSON; "arr" and "experimentParameterInfo" left out when empty,
    // "isFirstTimeParameterEnabled" when true, each record's "tag" when it is the default.
    VORN_CORE_HIDDEN std::string toJsonText() const;
    // The lenient reader (unquoted keys and words); an unknown key or a missing required key at
    // any level, or a value of the wrong type, fails with std::invalid_argument or
    // LenientJsonError.
    VORN_CORE_HIDDEN static ExperimentData fromJsonText(std::string_view text);

    std::vector<Experiment> arr;
    std::string lastSyncedUser;
    int32_t lastGameExpUpdate = 0;
    int32_t lastUserExpUpdateAt = 0;
    int32_t lastUserExperimentsSync = 0;
    VariantsMap experimentsVariantsMap;
    ParameterInfo experimentParameterInfo;
    bool isFirstTimeParameterEnabled = true;
};

}  // namespace VornCore
