#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "VornExport.h"
#include "client/IRuntimeCallbacks.h"
#include "core/utils/SharedSlot.h"

namespace VornCore {

class RuntimeManager;

// The host's door to the remote runtime settings: it creates one RuntimeManager and forwards every
// call to it. The host makes one per process; every operation may be called from any thread
// (getRawRuntimeString is what the embedding app calls from its own), the others belong on the
// main thread.
//
// No failure leaves an operation: each is logged at error level under "vorn.runtimes"; without a
// manager (none could be made, or the host set none) an operation writes one error line and
// returns its neutral answer.
class VORN_CORE_API RuntimeManagerPlugin {
  public:
    RuntimeManagerPlugin() noexcept;
    ~RuntimeManagerPlugin();
    RuntimeManagerPlugin(const RuntimeManagerPlugin&) = delete;
    RuntimeManagerPlugin& operator=(const RuntimeManagerPlugin&) = delete;

    void initialiseCallbacks(std::shared_ptr<IRuntimeCallbacks> callbacks) noexcept;
    // `config` is the host's configuration map as a JSON object ("shouldEnableClientLevelRuntimes"
    // and "attemptSync" are read); `syncId` is not used.
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId) noexcept;
    void fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) noexcept;
    std::optional<std::string> getRawRuntimeString(const std::string& key) noexcept;
    void retryLoadRuntimeOnBridge() noexcept;

    std::shared_ptr<RuntimeManager> runtimeManagerObj() const noexcept;
    void setRuntimeManagerObj(std::shared_ptr<RuntimeManager> runtimeManagerObj) noexcept;

  private:
    // The manager, or null after one error line naming `operation`.
    std::shared_ptr<RuntimeManager> managerFor(const char* operation) const;

    SharedSlot<RuntimeManager> runtimeManagerObj_;
};

}  // namespace VornCore
