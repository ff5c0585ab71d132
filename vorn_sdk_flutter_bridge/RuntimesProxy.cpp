/*
 * Looks up raw runtime texts for the embedding app and, on a first miss, initialises the runtime
 * module and asks again. The two flags are atomic, the map has its own mutex, and the once flag
 * keeps concurrent misses from initialising twice.
 */
#include "RuntimesProxy.h"

#include "BridgeState.h"
#include "FacadeAccess.h"
#include "client/RuntimeManagerPlugin.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

RuntimesProxy::RuntimesProxy(bool isModuleEnabled, ConfigMap runtimeConfig) noexcept
    : isModuleEnabled_(isModuleEnabled), runtimeConfig_(std::move(runtimeConfig)) {}

RuntimesProxy::ConfigMap RuntimesProxy::runtimeConfig() const noexcept {
    VornCore::MutexLock lock(configMutex_);
    return runtimeConfig_;
}

void RuntimesProxy::setRuntimeConfig(ConfigMap value) noexcept {
    VornCore::MutexLock lock(configMutex_);
    runtimeConfig_.swap(value);
}

std::optional<std::string> RuntimesProxy::getRawRuntimeString(const std::string& runtimeKey) noexcept {
    using Answer = std::optional<std::string>;
    return VornCore::guardBoundary(LOG_TAG, "getRawRuntimeString", Answer(), [&]() -> Answer {
        if (!isModuleEnabled()) {
            BridgeState::logger().error(LOG_TAG, "Runtime Module is not enable");
            return std::nullopt;
        }
        auto runtime = FacadeAccess::runtime();
        if (runtime) {
            if (auto value = runtime->getRawRuntimeString(runtimeKey)) return value;
        }
        // Once the flag is set, a miss is the final answer and starts no further initialise.
        if (isRuntimeDataLoaded()) return std::nullopt;
        Answer value;  // stays empty for a thread that finds the initialise done meanwhile
        std::call_once(loadOnce_, [&] {
            // Tested again because the public setter may have raised the flag since the check
            // above.
            if (isRuntimeDataLoaded()) return;
            if (runtime) {
                runtime->initialiseModule(runtimeConfig(), "");
                value = runtime->getRawRuntimeString(runtimeKey);
            }
            // Set last: if the initialise or the retry throws, the flag stays false and call_once
            // stays open for a later miss.
            isRuntimeDataLoaded_.store(true);
        });
        return value;
    });
}

}  // namespace VornFlutterBridge
