#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/utils/OrderedTextMap.h"
#include "core/utils/TextMapView.h"

namespace VornCore {
class TrackBridge;
}

namespace VornFlutterBridge {

// What the tracking routes ask of the core's tracking facade, one operation each. The plug-in
// uses the core's TrackBridge behind it (VitalsFacades::core()); tests put a recording stand-in
// in its place. Main thread.
class TrackFacade {
  public:
    using TrackingMap = VornCore::OrderedTextMap;

    virtual ~TrackFacade() = default;

    virtual void trackEntryImmediate(const std::optional<TrackingMap>& tracking) = 0;
    // The maps' texts lie in the call's message: they live only for the call.
    virtual int32_t trackEntries(std::span<const VornCore::TextMapView> list, bool force) = 0;
    virtual void syncTracking(bool fromServerAck, bool force, const std::string& refId,
                              const std::string& qvId) = 0;
    virtual std::string getLastNTrackingStr(const std::string& refId) = 0;
    virtual void sendUpdateToDauMapping(const std::optional<TrackingMap>& tracking) = 0;
    virtual void save(bool force) = 0;

    // The core facade behind this one, for the host-app side (proxies, forced save, counter
    // events); null for a stand-in.
    virtual std::shared_ptr<VornCore::TrackBridge> core() const noexcept = 0;
};

}  // namespace VornFlutterBridge
