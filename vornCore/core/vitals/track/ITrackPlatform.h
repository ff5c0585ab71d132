#pragma once

#include <string>

namespace VornCore {

// How a sync that passed the engine's throttle starts a batch upload on the platform.
class ITrackPlatform {
  public:
    virtual ~ITrackPlatform() = default;
    // Starts the upload of the stored events in the background and returns at once.
    virtual void sendTrackingToServer(const std::string& refId, const std::string& qvId,
                                      bool force) noexcept = 0;
};

}  // namespace VornCore
