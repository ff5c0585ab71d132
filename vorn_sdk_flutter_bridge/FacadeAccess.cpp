#include "FacadeAccess.h"

#include "BridgeState.h"
#include "client/RuntimeManagerPlugin.h"
#include "client/TrackBridge.h"

namespace VornFlutterBridge {

std::shared_ptr<VornCore::TrackBridge> FacadeAccess::track() noexcept {
    return nullptr;
}

std::shared_ptr<VornCore::RuntimeManagerPlugin> FacadeAccess::runtime() noexcept {
    return nullptr;
}

}  // namespace VornFlutterBridge
