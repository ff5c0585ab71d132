#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace VornCore {
class RuntimeManagerPlugin;
class IRuntimeCallbacks;
}  // namespace VornCore

namespace VornFlutterBridge {

// What the runtime routes ask of the core's runtime facade. The plug-in uses the core's
// RuntimeManagerPlugin behind it (VitalsFacades::core()); tests put a recording stand-in in its
// place. Main thread.
class RuntimesFacade {
  public:
    virtual ~RuntimesFacade() = default;

    virtual void initialiseCallbacks(std::shared_ptr<VornCore::IRuntimeCallbacks> callbacks) = 0;
    virtual void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId) = 0;
    virtual void fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) = 0;
    virtual void retryLoadRuntimeOnBridge() = 0;

    // The core facade behind this one, for the host-app side; null for a stand-in.
    virtual std::shared_ptr<VornCore::RuntimeManagerPlugin> core() const noexcept = 0;
};

}  // namespace VornFlutterBridge
