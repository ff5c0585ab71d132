/*
 * Starts a batch upload on the I/O pool with its own copies of both ids, finding the engine when
 * the task runs.
 */
#include "core/vitals/track/TrackPlatform.h"

#include "core/utils/CoRoutineHelper.h"
#include "core/vitals/track/Track.h"

namespace VornCore {

void TrackPlatform::sendTrackingToServer(const std::string& refId, const std::string& qvId, bool) noexcept {
    CoRoutineHelper::runInCoRoutineIO([refId, qvId] {
        if (auto track = Track::instance()) track->processTracking(refId, qvId);
    });
}

}  // namespace VornCore
