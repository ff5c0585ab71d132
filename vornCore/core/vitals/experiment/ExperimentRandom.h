#pragma once

#include <functional>

namespace VornCore {

// The draws of the variant allocation: uniform 64-bit floats in [0, 1) from one process-wide
// source, so that tests can script the draws of records the manager builds itself.
class ExperimentRandom {
  public:
    using Source = std::function<double()>;

    // The next draw; an installed source's values are held to [0, 1) (NaN reads as 0).
    static double next();

    // Test control: draws from `source` from now on; an empty source restores the default.
    static void setSource(Source source);
};

}  // namespace VornCore
