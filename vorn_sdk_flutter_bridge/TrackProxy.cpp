/*
 * Lets the embedding application record counter events and read back recent ones through the
 * core's tracking facade. Recording needs the module switched on and an application object in
 * BridgeState; without either the event is dropped silently. Both ways of recording build the
 * common fields in counterEntry, then differ in the fields they add and the facade operation they
 * use. The facade is looked up on each call, so the proxy keeps no pointer to it.
 */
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
#include "core/utils/logger/ModuleLogger.h"

namespace VornFlutterBridge {

namespace {
constexpr VornCore::ModuleLogger kLog{"vorn.TrackProxy"};

using TrackingMap = VornCore::TrackBridge::TrackingMap;

// The nine texts, then "cc" (now, in whole seconds), "b" and "rid" from the application.
TrackingMap counterEntry(IVornGameSpecific& app, const std::string& k, const std::string& p,
                         const std::string& c, const std::string& o, const std::string& f,
                         const std::string& g, const std::string& s, const std::string& co,
                         const std::string& oppId) {
    // All nine parameters have one type, so the compiler cannot notice two swapped arguments;
    // their order must match in every function that passes them on. With the three fields added
    // below, the entry has 12 keys.
    TrackingMap entry{{"k", k}, {"p", p}, {"c", c},   {"o", o},        {"f", f},
                      {"g", g}, {"s", s}, {"co", co}, {"oppId", oppId}};
    entry["cc"] = std::to_string(VornCore::TimeUtils::getCurrentTimestamp());
    entry["b"] = app.getBuildNumber();
    entry["rid"] = app.getRidForTracking();
    return entry;
}
}  // namespace

void TrackProxy::trackCounter(const std::string& k, const std::string& p, const std::string& c,
                              const std::string& o, const std::string& f, const std::string& g,
                              const std::string& s, const std::string& co,
                              const std::string& oppId) noexcept {
    VornCore::guardBoundary(kLog.tag(), "trackCounter", [&] {
        // Fetched once, so that the null check and the calls below concern the same object.
        auto app = BridgeState::gameSpecific();
        if (!isModuleEnabled() || !app) return;
        const TrackingMap entry = counterEntry(*app, k, p, c, o, f, g, s, co, oppId);
        // The facade is looked up after the entry is built, so the application is asked for its
        // values even when there is no facade to take them.
        if (auto track = FacadeAccess::track()) track->trackEntry(entry);
    });
}

void TrackProxy::trackCounterNative(const std::string& k, const std::string& p, const std::string& c,
                                    const std::string& o, const std::string& f, const std::string& g,
                                    const std::string& s, const std::string& co,
                                    const std::string& oppId) noexcept {
    VornCore::guardBoundary(kLog.tag(), "trackCounterNative", [&] {
        auto app = BridgeState::gameSpecific();
        if (!isModuleEnabled() || !app) return;
        TrackingMap entry = counterEntry(*app, k, p, c, o, f, g, s, co, oppId);
        // This and the next field bring the entry to 14 keys; "rid" and "refId" differ only if the
        // application's answer changes between the two calls.
        entry["refId"] = app->getRidForTracking();  // asked again, as the application may answer anew
        entry["qvId"] = app->getQvId();
        if (auto track = FacadeAccess::track()) track->trackEntryImmediate(entry);
    });
}

void TrackProxy::trackCounterImmediate(const std::string& k, const std::string& p, const std::string& c,
                                       const std::string& o, const std::string& f, const std::string& g,
                                       const std::string& s, const std::string& co,
                                       const std::string& oppId) noexcept {
    // Needs no guard or switch test of its own, as both are in the function it calls.
    trackCounterNative(k, p, c, o, f, g, s, co, oppId);
}

std::string TrackProxy::getLastNTrackingStr(const std::string& refId) noexcept {
    // An empty string can mean a disabled module, a missing facade, a caught failure or simply no
    // entries; the caller cannot tell which.
    return VornCore::guardBoundary(kLog.tag(), "getLastNTrackingStr", std::string(), [&] {
        if (!isModuleEnabled()) return std::string();
        auto track = FacadeAccess::track();
        return track ? track->getLastNTrackingStr(refId) : std::string();
    });
}

}  // namespace VornFlutterBridge
