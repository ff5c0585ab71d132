/*
 * Reads the configuration once into a set of switches, builds the four proxies from it, then
 * reports four of the switches to the application. The proxies are stored before the application
 * is looked up, so they are in place even when there is none to report to.
 */
#include "VornModules.h"

#include <string>

#include "BridgeState.h"
#include "IVornGameSpecific.h"
#include "ModuleSwitches.h"
#include "VornConfiguration.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

namespace {
constexpr const char* kTag = "vorn.VornModules";
}  // namespace

VornModules::VornModules(const VornConfiguration& vornConfiguration) noexcept {
    VornCore::guardBoundary(kTag, "VornModules", [&] {
        const ModuleSwitches s = ModuleSwitches::from(vornConfiguration);
        track_.store(std::make_shared<TrackProxy>(s.tracking));
        experiments_.store(std::make_shared<ExperimentsProxy>(s.experiments));
        runtimes_.store(std::make_shared<RuntimesProxy>(s.runtimes, s.runtimeConfigs));
        auth_.store(std::make_shared<AuthProxy>(s.users, s.loginMethods));

        // Straight to the application, not through BridgeSpecific, so it arrives while tracking
        // is on as well.
        auto app = BridgeState::gameSpecific();
        // Without an application object the report is dropped, and this constructor does not retry
        // it.
        if (!app) return;
        // Position alone tells the switches apart: tracking, experiments, runtimes, users.
        // runtimeConfigs and loginMethods are not reported.
        const std::string switches = std::string(ModuleSwitches::text(s.tracking)) + "_" +
                                     ModuleSwitches::text(s.experiments) + "_" +
                                     ModuleSwitches::text(s.runtimes) + "_" + ModuleSwitches::text(s.users);
        app->trackCounter("debug", "vorn", "native_bridge_isInitDone", switches, "true", "", "", "", "");
    });
}

}  // namespace VornFlutterBridge
