#pragma once

#include <memory>

#include "AuthProxy.h"
#include "BridgeExport.h"
#include "ExperimentsProxy.h"
#include "RuntimesProxy.h"
#include "TrackProxy.h"
#include "core/utils/SharedSlot.h"

namespace VornFlutterBridge {

class VornConfiguration;

// The module proxies of the embedding application, one per module, made once by the start-up
// from the module configuration and kept in BridgeState::modules(). Its constructor reports the
// start-up event "native_bridge_isInitDone" (the four switches) straight to the application's
// counter sink. Each proxy may be read and replaced from any thread; a reader gets a whole one.
class VORN_BRIDGE_API VornModules {
  public:
    explicit VornModules(const VornConfiguration& vornConfiguration) noexcept;

    std::shared_ptr<TrackProxy> track() const noexcept { return track_.load(); }
    void setTrack(std::shared_ptr<TrackProxy> value) noexcept { track_.store(std::move(value)); }
    std::shared_ptr<ExperimentsProxy> experiments() const noexcept { return experiments_.load(); }
    void setExperiments(std::shared_ptr<ExperimentsProxy> value) noexcept {
        experiments_.store(std::move(value));
    }
    std::shared_ptr<RuntimesProxy> runtimes() const noexcept { return runtimes_.load(); }
    void setRuntimes(std::shared_ptr<RuntimesProxy> value) noexcept { runtimes_.store(std::move(value)); }
    std::shared_ptr<AuthProxy> auth() const noexcept { return auth_.load(); }
    void setAuth(std::shared_ptr<AuthProxy> value) noexcept { auth_.store(std::move(value)); }

  private:
    VornCore::SharedSlot<TrackProxy> track_;
    VornCore::SharedSlot<ExperimentsProxy> experiments_;
    VornCore::SharedSlot<RuntimesProxy> runtimes_;
    VornCore::SharedSlot<AuthProxy> auth_;
};

}  // namespace VornFlutterBridge
