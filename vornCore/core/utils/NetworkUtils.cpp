#include "core/utils/NetworkUtils.h"

#include <atomic>

#include "core/utils/TimeUtils.h"
#include "network/NetworkSettings.h"

namespace VornCore {
namespace {
std::atomic<int64_t> gCheckInterval{5};
std::atomic<int64_t> gLastNetworkCheck{0};
std::atomic<bool> gUserIsNetworkConnected{false};

// now - last, saturated, so that any values the host writes give a sensible comparison.
int64_t elapsedSince(int64_t now, int64_t last) {
    int64_t elapsed = 0;
    if (__builtin_sub_overflow(now, last, &elapsed)) return now > last ? INT64_MAX : INT64_MIN;
    return elapsed;
}
}  // namespace

bool hasNetworkAccess() noexcept {
    const int64_t now = getCurrentTimeStamp();
    if (elapsedSince(now, gLastNetworkCheck.load(std::memory_order_acquire)) <
        gCheckInterval.load(std::memory_order_relaxed)) {
        return gUserIsNetworkConnected.load(std::memory_order_relaxed);
    }
    const bool answer = VornPlatform::NetworkSettings::allowsCellularAccess();
    // The answer is stored before its time stamp: a caller that sees the new time stamp (acquire)
    // also sees this answer, never the initial false.
    gUserIsNetworkConnected.store(answer, std::memory_order_relaxed);
    gLastNetworkCheck.store(now, std::memory_order_release);
    return answer;
}

NetworkUtils::NetworkUtils() noexcept = default;

bool NetworkUtils::hasNetworkConnectivity() noexcept {
    return hasNetworkAccess();
}

int64_t NetworkUtils::checkInterval() noexcept {
    return gCheckInterval.load();
}
void NetworkUtils::setCheckInterval(int64_t seconds) noexcept {
    gCheckInterval.store(seconds);
}
int64_t NetworkUtils::lastNetworkCheck() noexcept {
    return gLastNetworkCheck.load();
}
void NetworkUtils::setLastNetworkCheck(int64_t seconds) noexcept {
    gLastNetworkCheck.store(seconds);
}
bool NetworkUtils::userIsNetworkConnected() noexcept {
    return gUserIsNetworkConnected.load();
}
void NetworkUtils::setUserIsNetworkConnected(bool connected) noexcept {
    gUserIsNetworkConnected.store(connected);
}

}  // namespace VornCore
