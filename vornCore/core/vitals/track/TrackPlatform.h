#pragma once

#include <string>

#include "core/vitals/track/ITrackPlatform.h"

namespace VornCore {

// The platform's way to start a batch upload: a fire-and-forget task on the I/O pool that runs
// Track::instance()'s processTracking. `force` is not used. Nothing happens when no engine exists.
class TrackPlatform : public ITrackPlatform {
  public:
    void sendTrackingToServer(const std::string& refId, const std::string& qvId,
                              bool force) noexcept override;
};

}  // namespace VornCore
