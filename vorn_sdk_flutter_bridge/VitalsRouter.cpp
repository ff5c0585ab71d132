/*
 * Decides at construction which of the three module routers exist, then forwards each call to one
 * of them. The constructor combines the configuration records with the proxies' switches in
 * BridgeState, so the module table must be stored before this object is made. Routing reads only
 * the members that the constructor filled in.
 */
#include "VitalsRouter.h"

#include "BridgeState.h"
#include "ExperimentsProxy.h"
#include "MethodName.h"
#include "TrackProxy.h"
#include "VornConfiguration.h"
#include "VornModules.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

// Takes the core's makers; the other constructor does the work for both.
VitalsRouter::VitalsRouter(const VornConfiguration& vitalConfigs) noexcept
    : VitalsRouter(vitalConfigs, VitalsFacades::core()) {}

VitalsRouter::VitalsRouter(const VornConfiguration& vitalConfigs, const VitalsFacades& facades) noexcept {
    VornCore::guardBoundary(LOG_TAG, "VitalsRouter", [&] {
        const auto vitals = vitalConfigs.vitals();
        // Without a vitals record all three routers stay null, and their routes answer nil.
        if (!vitals) return;
        // The switches of the module table; a router made before the table sees them all off.
        const auto modules = BridgeState::modules();
        // The record's presence and the proxy's switch both count. The record's own enabled() is
        // not read here, only its filter flag.
        if (const auto tracking = vitals->tracking()) {
            const auto proxy = modules ? modules->track() : nullptr;
            if (proxy && proxy->isModuleEnabled() && facades.track)
                trackRouter_ = std::make_shared<TrackRouter>(facades.track(tracking->trFilterEnable()));
        }
        if (vitals->experiments()) {
            const auto proxy = modules ? modules->experiments() : nullptr;
            if (proxy && proxy->isModuleEnabled() && facades.experiments)
                experimentsRouter_ = std::make_shared<ExperimentsRouter>(facades.experiments());
        }
        // No proxy is consulted for runtimes: the record and a maker are enough.
        if (vitals->runtimes() && facades.runtimes)
            runtimesRouter_ = std::make_shared<RuntimesRouter>(facades.runtimes());
    });
}

void VitalsRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) {
    VornCore::guardBoundary(LOG_TAG, "handleRoute", [&] { route(call, result); });
}

void VitalsRouter::route(const VornPlatform::MethodCall& call, const FlutterResult& result) const {
    const std::string& method = call.method_name();
    const auto pieces = MethodName::pieces(method);
    // For "Vitals.track.save" the first piece passes and "track" selects the tracking router; a
    // bare "Vitals" has one piece and is rejected before pieces[1] is read.
    if (pieces.size() < 2 || pieces[0] != classRoute_) {
        logInvalidMethodError(method, result);
        return;
    }
    // A borrowed pointer: the shared members own the routers and are not reassigned after
    // construction.
    IRouteHandler* router = nullptr;
    if (pieces[1] == "track")
        router = trackRouter_.get();
    else if (pieces[1] == "experiment")
        router = experimentsRouter_.get();
    else if (pieces[1] == "runtime")
        router = runtimesRouter_.get();
    else
        return logInvalidMethodError(method, result);
    // A module without a router answers nil, without a line.
    if (!router) return result->Success();
    // The whole call is passed on, and TrackRouter, for one, splits the name again to find its
    // command.
    router->handleRoute(call, result);
}

}  // namespace VornFlutterBridge
