#include "core/vitals/experiment/ExperimentRandom.h"

#include <cmath>
#include <mutex>
#include <random>

namespace VornCore {
namespace {

std::mutex gMutex;
ExperimentRandom::Source gSource;

double defaultDraw() {
    static std::mt19937_64 engine{std::random_device{}()};
    // 53 random bits scaled by 2^-53: every double of the form k / 2^53, never 1.0.
    return static_cast<double>(engine() >> 11) * 0x1p-53;
}

}  // namespace

double ExperimentRandom::next() {
    Source source;
    {
        std::lock_guard lock(gMutex);
        if (!gSource) return defaultDraw();
        source = gSource;
    }
    const double r = source();
    if (!(r > 0.0)) return 0.0;
    if (r >= 1.0) return std::nextafter(1.0, 0.0);
    return r;
}

void ExperimentRandom::setSource(Source source) {
    std::lock_guard lock(gMutex);
    gSource = std::move(source);
}

}  // namespace VornCore
