#include "TrackProxy.h"

#include <map>
#include <memory>
#include <optional>

#include "BridgeState.h"
#include "FacadeAccess.h"
#include "IVornGameSpecific.h"
#include "client/TrackBridge.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/TimeUtils.h"

namespace VornFlutterBridge {

namespace {
constexpr const char* kTag = "vorn.TrackProxy";

using TrackingMap = VornCore::TrackBridge::TrackingMap;

TrackingMap counterMap(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                       const std::string& f, const std::string& g, const std::string& s,
                       const std::string& co, const std::string& oppId) {
    return {{"k", k}, {"p", p}, {"c", c},   {"o", o},        {"f", f},
            {"g", g}, {"s", s}, {"co", co}, {"oppId", oppId}};
}
}  // namespace

void TrackProxy::trackCounter(const std::string& k, const std::string& p, const std::string& c,
                              const std::string& o, const std::string& f, const std::string& g,
                              const std::string& s, const std::string& co,
                              const std::string& oppId) noexcept {
    VornCore::guardBoundary(kTag, "trackCounter", [&] {
        auto app = BridgeState::gameSpecific();
        if (!isModuleEnabled() || !app) return;
        TrackingMap entry = counterMap(k, p, c, o, f, g, s, co, oppId);
        entry["cc"] = std::to_string(VornCore::TimeUtils::getCurrentTimestamp());
        entry["b"] = app->getBuildNumber();
        entry["rid"] = app->getRidForTracking();
        auto track = FacadeAccess::track();
        if (!track) return;
        track->trackEntry(entry);
    });
}

void TrackProxy::trackCounterNative(const std::string& k, const std::string& p, const std::string& c,
                                    const std::string& o, const std::string& f, const std::string& g,
                                    const std::string& s, const std::string& co,
                                    const std::string& oppId) noexcept {
    VornCore::guardBoundary(kTag, "trackCounterNative", [&] {
        auto app = BridgeState::gameSpecific();
        if (!isModuleEnabled() || !app) return;
        TrackingMap entry = counterMap(k, p, c, o, f, g, s, co, oppId);
        entry["cc"] = std::to_string(VornCore::TimeUtils::getCurrentTimestamp());
        entry["b"] = app->getBuildNumber();
        entry["rid"] = app->getRidForTracking();
        entry["refId"] = app->getRidForTracking();  // asked again, as the application may answer anew
        entry["qvId"] = app->getQvId();
        auto track = FacadeAccess::track();
        if (!track) return;
        track->trackEntryImmediate(entry);
    });
}

void TrackProxy::trackCounterImmediate(const std::string& k, const std::string& p, const std::string& c,
                                       const std::string& o, const std::string& f, const std::string& g,
                                       const std::string& s, const std::string& co,
                                       const std::string& oppId) noexcept {
    trackCounterNative(k, p, c, o, f, g, s, co, oppId);
}

std::string TrackProxy::getLastNTrackingStr(const std::string& refId) noexcept {
    return VornCore::guardBoundary(kTag, "getLastNTrackingStr", std::string(), [&] {
        if (!isModuleEnabled()) return std::string();
        auto track = FacadeAccess::track();
        return track ? track->getLastNTrackingStr(refId) : std::string();
    });
}

}  // namespace VornFlutterBridge
