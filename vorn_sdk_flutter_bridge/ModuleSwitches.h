#pragma once

#include <memory>

#include "VornConfiguration.h"

namespace VornFlutterBridge {

// What the start-up reads from a module configuration: the module switches, the runtime
// configuration, the login methods, and which vitals routers to make. Absent records count as
// switched off.
struct ModuleSwitches {
    bool tracking = false;     // vitals.tracking.enabled
    bool trFilter = false;     // vitals.tracking.trFilterEnable (the tracking router's filter)
    bool experiments = false;  // vitals.experiments.enabled
    bool runtimes = false;     // vitals.runtimes.enabled
    bool users = false;        // users.enabled
    RuntimesConfigs::ConfigMap runtimeConfigs =
        RuntimesConfigs::ConfigMap::object();  // empty without a record
    // users.usersAuth.loginMethods itself (shared, not copied), or a new record with both off.
    std::shared_ptr<AuthLoginMethodsConfig> loginMethods;
    bool makeTrackingRouter = false;     // a tracking record with tracking on
    bool makeExperimentsRouter = false;  // an experiments record with experiments on
    bool makeRuntimesRouter = false;     // a runtimes record, whatever its switch

    static ModuleSwitches from(const VornConfiguration& configuration) noexcept;
    // A switch as the start-up's lines and events write it: "true" or "false".
    static const char* text(bool value) noexcept { return value ? "true" : "false"; }
};

}  // namespace VornFlutterBridge
