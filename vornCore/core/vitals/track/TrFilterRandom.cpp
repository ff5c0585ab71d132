#include "core/vitals/track/TrFilterRandom.h"

#include <cmath>
#include <mutex>
#include <random>

#include "core/utils/ThreadAnnotations.h"

namespace VornCore {
namespace {

Mutex gMutex;
TrFilterRandom::Source gSource VORN_GUARDED_BY(gMutex);

float defaultDraw() {
    static std::mt19937 engine{std::random_device{}()};
    // 24 random bits scaled by 2^-24: every float of the form k / 2^24, so 1.0 can never come out
    // (a float uniform distribution may round up to 1.0).
    return static_cast<float>(engine() >> 8) * 0x1p-24f;
}

}  // namespace

float TrFilterRandom::next() {
    Source source;
    {
        MutexLock lock(gMutex);
        if (!gSource) return defaultDraw();
        source = gSource;
    }
    const float r = source();
    if (!(r > 0.0f)) return 0.0f;  // NaN and everything at or below 0
    if (r >= 1.0f) return std::nextafter(1.0f, 0.0f);
    return r;
}

void TrFilterRandom::setSource(Source source) {
    MutexLock lock(gMutex);
    gSource = std::move(source);
}

}  // namespace VornCore
