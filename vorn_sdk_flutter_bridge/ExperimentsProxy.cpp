#include "ExperimentsProxy.h"

#include "BridgeState.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

bool ExperimentsProxy::enabledOrLogged() const noexcept {
    if (isModuleEnabled()) return true;
    BridgeState::logger().error(LOG_TAG, "Experiment Module is not enabled");
    return false;
}

int64_t ExperimentsProxy::getChosenVariant(const std::string& experimentName) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "getChosenVariant", int64_t{0}, [&] {
        (void)experimentName;
        if (!enabledOrLogged()) return int64_t{0};
        return int64_t{0};
    });
}

std::string ExperimentsProxy::getExperimentsParams(const std::string& experimentName,
                                                   const std::string& paramKey,
                                                   const std::string& defaultVal) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "getExperimentsParams", std::string(), [&] {
        (void)experimentName;
        (void)paramKey;
        (void)defaultVal;
        if (!enabledOrLogged()) return std::string();
        return std::string();
    });
}

std::map<std::string, std::string> ExperimentsProxy::getExpMap() noexcept {
    using Map = std::map<std::string, std::string>;
    return VornCore::guardBoundary(LOG_TAG, "getExpMap", Map(), [&] {
        if (!enabledOrLogged()) return Map();
        return Map();
    });
}

bool ExperimentsProxy::doesExpExist(const std::string& experimentName) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "doesExpExist", false, [&] {
        (void)experimentName;
        if (!enabledOrLogged()) return false;
        return false;
    });
}

}  // namespace VornFlutterBridge
