#pragma once

#include <memory>

namespace VornCore {
class TrackBridge;
class ExperimentManagerPlugin;
class RuntimeManagerPlugin;
}  // namespace VornCore

namespace VornFlutterBridge {

// The core facades that the vitals router in BridgeState holds, as the host-app side reaches
// them (the proxies, the forced save, the counter events of BridgeSpecific): each is null when
// there is no vitals router or it has no router for that module. Read afresh at every call.
class FacadeAccess {
  public:
    FacadeAccess() = delete;

    static std::shared_ptr<VornCore::TrackBridge> track() noexcept;
    static std::shared_ptr<VornCore::ExperimentManagerPlugin> experiments() noexcept;
    static std::shared_ptr<VornCore::RuntimeManagerPlugin> runtime() noexcept;
};

}  // namespace VornFlutterBridge
