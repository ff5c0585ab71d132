#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "BridgeExport.h"
#include "RuntimesConfigs.h"
#include "core/utils/ThreadAnnotations.h"

namespace VornFlutterBridge {

// The embedding application's door to runtime values, through the runtime facade of the vitals
// router. Made only by VornModules. When a value is missing the first time, the proxy
// initialises the runtime module itself with its configuration map and asks again; that happens
// at most once for the life of the proxy, also when two threads miss at once, and is what sets
// isRuntimeDataLoaded (which the runtime route reads). Every member may be called from any
// thread; no operation throws.
class VORN_BRIDGE_API RuntimesProxy {
  public:
    static constexpr const char* LOG_TAG = "vorn.runtimeProxy";
    using ConfigMap = RuntimesConfigs::ConfigMap;

    RuntimesProxy(bool isModuleEnabled, ConfigMap runtimeConfig) noexcept;

    bool isModuleEnabled() const noexcept { return isModuleEnabled_.load(); }
    void setIsModuleEnabled(bool value) noexcept { isModuleEnabled_.store(value); }
    bool isRuntimeDataLoaded() const noexcept { return isRuntimeDataLoaded_.load(); }
    void setIsRuntimeDataLoaded(bool value) noexcept { isRuntimeDataLoaded_.store(value); }
    ConfigMap runtimeConfig() const noexcept;
    void setRuntimeConfig(ConfigMap value) noexcept;
    const char* logTag() const noexcept { return LOG_TAG; }

    // The runtime value under `runtimeKey`, or none. While the module is off: the error line
    // "Runtime Module is not enable" and none.
    std::optional<std::string> getRawRuntimeString(const std::string& runtimeKey) noexcept;

  private:
    std::atomic<bool> isModuleEnabled_;
    std::atomic<bool> isRuntimeDataLoaded_{false};
    mutable VornCore::Mutex configMutex_;
    ConfigMap runtimeConfig_ VORN_GUARDED_BY(configMutex_);
    // Runs the one-time initialise-and-retry; a second thread that misses at the same moment
    // waits for it and then sees the flag set. No lock of the proxy is held meanwhile.
    std::once_flag loadOnce_;
};

}  // namespace VornFlutterBridge
