/*
 * Keeps the sync spacing, 20 seconds, in one process-wide atomic that readers load without a lock;
 * for the staging and production environments, loading stores the same 20 again.
 */
#include "core/vitals/track/TrackConstants.h"

#include <atomic>

#include "client/VornConstants.h"

namespace VornCore {
namespace {
constexpr int32_t kSyncIntervalSeconds = 20;
std::atomic<int32_t> gSyncInterval{kSyncIntervalSeconds};
}  // namespace

int32_t TrackConstants::TRACK_SYNC_INTERVAL() noexcept {
    return gSyncInterval.load(std::memory_order_relaxed);
}

void TrackConstants::load(const std::string& env) noexcept {
    if (env == VornConstants::STAGING_ENV || env == VornConstants::PROD_ENV) {
        gSyncInterval.store(kSyncIntervalSeconds, std::memory_order_relaxed);
    }
}

}  // namespace VornCore
