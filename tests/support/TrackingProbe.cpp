/*
 * Reads the running engine and its database to report queued, dropped and written events. The
 * queue and drop figures are fetched anew on each call, while the write count is a process-wide
 * counter raised by a database listener that watchWrites registers. Without that registration
 * writes() stays at 0.
 */
#include "TrackingProbe.h"

#include <atomic>
#include <mutex>

#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/track/TableType.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

namespace VornTest {

bool TrackingProbe::running() noexcept {
    return VornCore::Track::instance() != nullptr;
}

std::string TrackingProbe::databasePath() noexcept {
    return VornCore::DatabaseDriverFactory::databasePath();
}

uint64_t TrackingProbe::queuedEvents() noexcept {
    const auto track = VornCore::Track::instance();
    if (!track) return 0;
    return track->pendingTracking().size() + track->pendingFilteredTracking().size();
}

uint64_t TrackingProbe::droppedEvents() noexcept {
    const auto track = VornCore::Track::instance();
    // A missing engine and a missing repository both end as a null repository, so one check covers
    // them.
    const auto repository = track ? track->trackingRepository() : nullptr;
    if (!repository) return 0;
    return repository->droppedEntries(VornCore::TableType::TRACKING_DATA) +
           repository->droppedEntries(VornCore::TableType::TR_FILTER);
}

namespace {
std::atomic<uint64_t> gWrites{0};
}  // namespace

bool TrackingProbe::watchWrites() noexcept {
    static std::mutex mutex;
    static bool watching = false;
    try {
        std::lock_guard lock(mutex);
        // The flag is set only after addListener returns, so a call that failed can be repeated,
        // and a second success does not count commits twice.
        if (watching) return true;
        const auto manager = VornCore::DatabaseProvider::shared().getDatabaseManager();
        if (!manager) return false;
        manager->database().driver()->addListener(
            {manager->trackingDataQueries().tableName(), manager->filteredTrackingQueries().tableName()}, [] {
                // The count is raised before the empty task is posted, so a main-queue waiter
                // woken by it already finds the new value.
                gWrites.fetch_add(1, std::memory_order_acq_rel);
                VornPlatform::MainQueue::shared().post([] {});
            });
        watching = true;
        return true;
    } catch (...) {
        return false;  // out of memory while registering
    }
}

uint64_t TrackingProbe::writes() noexcept {
    return gWrites.load(std::memory_order_acquire);
}

}  // namespace VornTest
