/*
 * Answers the current time and time zone offset from the system unless a test has set an override.
 * Each override is a separate atomic, so the clock can be frozen while the zone stays real.
 */
#include "clock/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace VornPlatform {
namespace {
// Marks "no override"; it lies outside the int32_t range, so no zone offset can be mistaken for
// it.
constexpr int64_t kNoOverride = INT64_MIN;
std::atomic<int64_t> gOverrideMs{kNoOverride};
std::atomic<int64_t> gTzOverride{kNoOverride};
}  // namespace

int64_t Clock::nowMs() {
    int64_t o = gOverrideMs.load(std::memory_order_relaxed);
    if (o != kNoOverride) return o;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int32_t Clock::timezoneOffsetSeconds() {
    int64_t o = gTzOverride.load(std::memory_order_relaxed);
    if (o != kNoOverride) return static_cast<int32_t>(o);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int32_t>(local.tm_gmtoff);
}

void Clock::setOverrideMs(std::optional<int64_t> ms) {
    gOverrideMs.store(ms ? *ms : kNoOverride);
}

std::optional<int64_t> Clock::overrideMs() {
    const int64_t o = gOverrideMs.load();
    return o == kNoOverride ? std::nullopt : std::optional<int64_t>(o);
}

void Clock::advanceMs(int64_t delta) {
    int64_t cur = gOverrideMs.load();
    // A failed exchange reloads cur, so concurrent advances add up: 1000 advanced by 250 and 50
    // ends at 1300. Without an override nothing changes.
    while (cur != kNoOverride && !gOverrideMs.compare_exchange_weak(cur, cur + delta)) {
    }
}

void Clock::setTimezoneOverride(std::optional<int32_t> secondsEast) {
    gTzOverride.store(secondsEast ? *secondsEast : kNoOverride);
}

}  // namespace VornPlatform
