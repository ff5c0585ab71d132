#include "TrackingProbe.h"

#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/track/TableType.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackingRepository.h"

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
    const auto repository = track ? track->trackingRepository() : nullptr;
    if (!repository) return 0;
    return repository->droppedEntries(VornCore::TableType::TRACKING_DATA) +
           repository->droppedEntries(VornCore::TableType::TR_FILTER);
}

}  // namespace VornTest
