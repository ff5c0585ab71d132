#include "core/utils/MathsUtils.h"

#include <random>
#include <stdexcept>

#include "core/utils/BoundaryGuard.h"

namespace VornCore {

int32_t MathsUtils::requireRandomIntRange(int32_t min, int32_t max) {
    if (min >= max) throw std::invalid_argument("max must be greater than min");
    // One engine per thread, seeded by the system: no lock, and no caller seeds it.
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(min, max)(engine);
}

int32_t MathsUtils::getRandomIntRange(int32_t min, int32_t max) noexcept {
    return guardBoundary("vorn", "getRandomIntRange", int32_t{0},
                         [&] { return requireRandomIntRange(min, max); });
}

}  // namespace VornCore
