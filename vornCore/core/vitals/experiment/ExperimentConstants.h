#pragma once

#include <cstdint>

namespace VornCore {

// Constants of the experiments module.
class ExperimentConstants {
  public:
    // Field values of the allocation analytics events.
    static constexpr const char* TrackAllocate = "allocate";
    static constexpr const char* TrackExperiment = "experiment";
    // The control variant: the answer of every read or draw that finds no variant.
    static constexpr int32_t EXP_VAR_CONTROL = 0;
    static constexpr int32_t EXP_VAR_1 = 1;
};

}  // namespace VornCore
