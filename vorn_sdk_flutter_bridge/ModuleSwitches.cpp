/*
 * Flattens the nested, partly absent module configuration into one plain value, so that the
 * start-up needs no null checks on its records. A record that is found overwrites the struct's
 * defaults, and a missing one leaves them.
 */
#include "ModuleSwitches.h"

namespace VornFlutterBridge {

ModuleSwitches ModuleSwitches::from(const VornConfiguration& configuration) noexcept {
    ModuleSwitches s;
    if (auto vitals = configuration.vitals()) {
        if (auto tracking = vitals->tracking()) {
            s.tracking = tracking->enabled();
            s.trFilter = tracking->trFilterEnable();
            s.makeTrackingRouter = s.tracking;
        }
        if (auto experiments = vitals->experiments()) {
            s.experiments = experiments->enabled();
            s.makeExperimentsRouter = s.experiments;
        }
        if (auto runtimes = vitals->runtimes()) {
            s.runtimes = runtimes->enabled();
            s.runtimeConfigs = runtimes->runtimeConfigs();
            s.makeRuntimesRouter = true;
        }
    }
    if (auto users = configuration.users()) {
        s.users = users->enabled();
        if (auto auth = users->usersAuth()) s.loginMethods = auth->loginMethods();
    }
    // Covers a missing users record, a missing auth record and null login methods alike, so the
    // pointer is set on return.
    if (!s.loginMethods) s.loginMethods = std::make_shared<AuthLoginMethodsConfig>(false, false);
    return s;
}

}  // namespace VornFlutterBridge
