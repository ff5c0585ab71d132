/*
 * Answers the application's experiment queries in three steps: check the module switch, fetch the
 * facade through FacadeAccess, then ask it. The facade is looked up per query and not stored, so a
 * proxy made before the routers exist starts to give real answers once they do.
 */
#include "ExperimentsProxy.h"

#include "BridgeState.h"
#include "FacadeAccess.h"
#include "client/ExperimentManagerPlugin.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

// Reads the switch once per query, so turning it off during a query does not stop the one already
// past this check.
bool ExperimentsProxy::enabledOrLogged() const noexcept {
    if (isModuleEnabled()) return true;
    BridgeState::logger().error(LOG_TAG, "Experiment Module is not enabled");
    return false;
}

int64_t ExperimentsProxy::getChosenVariant(const std::string& experimentName) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "getChosenVariant", int64_t{0}, [&] {
        // The returns in the lambda must have one type for its return type to be deduced, hence
        // int64_t{0} and not a plain 0.
        if (!enabledOrLogged()) return int64_t{0};
        auto experiments = FacadeAccess::experiments();
        return experiments ? int64_t{experiments->getChosenVariant(experimentName)} : int64_t{0};
    });
}

std::string ExperimentsProxy::getExperimentsParams(const std::string& experimentName,
                                                   const std::string& paramKey,
                                                   const std::string& defaultVal) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "getExperimentsParams", std::string(), [&] {
        if (!enabledOrLogged()) return std::string();
        auto experiments = FacadeAccess::experiments();
        // The default goes to the core along with the query; without a facade the answer is "",
        // not the default.
        return experiments ? experiments->getExperimentsParams(experimentName, paramKey, defaultVal)
                           : std::string();
    });
}

std::map<std::string, std::string> ExperimentsProxy::getExpMap() noexcept {
    using Map = std::map<std::string, std::string>;
    return VornCore::guardBoundary(LOG_TAG, "getExpMap", Map(), [&] {
        if (!enabledOrLogged()) return Map();
        auto experiments = FacadeAccess::experiments();
        return experiments ? experiments->getExpMap() : Map();
    });
}

bool ExperimentsProxy::doesExpExist(const std::string& experimentName) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "doesExpExist", false, [&] {
        if (!enabledOrLogged()) return false;
        auto experiments = FacadeAccess::experiments();
        return experiments ? experiments->doesExpExist(experimentName) : false;
    });
}

}  // namespace VornFlutterBridge
