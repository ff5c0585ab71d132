#pragma once

#include <functional>

namespace VornCore {

// The sampling filter's random source: a uniformly distributed 32-bit float in [0, 1), drawn once
// per sampling rule and rule version. Process-wide, so that tests can fix the draws of a filter
// that the tracking engine builds itself.
class TrFilterRandom {
  public:
    using Source = std::function<float()>;

    // The next draw; never 1.0 or above, never below 0 (an installed source's values are held to
    // [0, 1), NaN reading as 0).
    static float next();

    // Test control: draws from `source` from now on; an empty source restores the default.
    static void setSource(Source source);
};

}  // namespace VornCore
