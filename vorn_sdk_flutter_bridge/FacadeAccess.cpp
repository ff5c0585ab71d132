/*
 * Walks from the vitals router in BridgeState to a module's router and on to its facade, with a
 * null test at each step. The caller receives a shared pointer, so the facade stays alive while in
 * use.
 */
#include "FacadeAccess.h"

#include "BridgeState.h"
#include "VitalsRouter.h"
#include "client/ExperimentManagerPlugin.h"
#include "client/RuntimeManagerPlugin.h"
#include "client/TrackBridge.h"

namespace VornFlutterBridge {

std::shared_ptr<VornCore::TrackBridge> FacadeAccess::track() noexcept {
    auto vitals = BridgeState::vitalsRouterAs<VitalsRouter>();
    auto router = vitals ? vitals->trackRouter() : nullptr;
    return router ? router->track() : nullptr;
}

// Null can also come from the last step: the experiments router may have no core facade behind it.
std::shared_ptr<VornCore::ExperimentManagerPlugin> FacadeAccess::experiments() noexcept {
    auto vitals = BridgeState::vitalsRouterAs<VitalsRouter>();
    auto router = vitals ? vitals->experimentsRouter() : nullptr;
    return router ? router->experiments() : nullptr;
}

std::shared_ptr<VornCore::RuntimeManagerPlugin> FacadeAccess::runtime() noexcept {
    auto vitals = BridgeState::vitalsRouterAs<VitalsRouter>();
    auto router = vitals ? vitals->runtimesRouter() : nullptr;
    return router ? router->runtime() : nullptr;
}

}  // namespace VornFlutterBridge
