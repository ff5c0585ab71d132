#pragma once

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>

#include "BridgeExport.h"
#include "core/utils/ThreadAnnotations.h"

namespace VornFlutterBridge {

// The runtimes record of the module configuration: the runtimes switch (read by the runtimes
// proxy only; a runtimes record always gets a runtime router) and the runtime configuration
// map handed to the runtime module. The map is a JSON object whose keys keep their order.
class VORN_BRIDGE_API RuntimesConfigs {
  public:
    using ConfigMap = nlohmann::ordered_json;

    // No map stores the default {"shouldEnableClientLevelRuntimes": false, "attemptSync": false};
    // a given map, even an empty one, is stored unchanged. A value that is not a JSON object
    // counts as the empty map.
    explicit RuntimesConfigs(bool enabled, std::optional<ConfigMap> runtimeConfigs = std::nullopt) noexcept;

    static ConfigMap defaultRuntimeConfigs() noexcept;

    bool enabled() const noexcept { return enabled_.load(); }
    void setEnabled(bool value) noexcept { enabled_.store(value); }
    ConfigMap runtimeConfigs() const noexcept;
    void setRuntimeConfigs(ConfigMap value) noexcept;

  private:
    mutable VornCore::Mutex mutex_;
    std::atomic<bool> enabled_;
    ConfigMap runtimeConfigs_ VORN_GUARDED_BY(mutex_);
};

}  // namespace VornFlutterBridge
