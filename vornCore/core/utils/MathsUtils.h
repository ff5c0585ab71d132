#pragma once

#include <cstdint>

#include "VornExport.h"

namespace VornCore {

class VORN_CORE_API MathsUtils {
  public:
    // A uniformly drawn integer in [min, max], both ends included (max may be INT32_MAX).
    // Host form: when min >= max it logs "max must be greater than min" at error level and
    // returns 0.
    static int32_t getRandomIntRange(int32_t min, int32_t max) noexcept;

    // Core form: the same draw, but min >= max fails with std::invalid_argument("max must be
    // greater than min"). Not exported.
    VORN_CORE_HIDDEN static int32_t requireRandomIntRange(int32_t min, int32_t max);
};

}  // namespace VornCore
