/*
 * Keeps the cellular setting and a count of its reads in two independent atomics, so any thread
 * may use them without a lock.
 */
#include "network/NetworkSettings.h"

#include <atomic>

namespace VornPlatform {
namespace {
std::atomic<bool> gAllowed{true};
std::atomic<long> gQueries{0};
}  // namespace

bool NetworkSettings::allowsCellularAccess() {
    gQueries.fetch_add(1);
    return gAllowed.load();
}
void NetworkSettings::setAllowsCellularAccess(bool allowed) {
    gAllowed.store(allowed);
}
long NetworkSettings::queryCount() {
    return gQueries.load();
}

}  // namespace VornPlatform
