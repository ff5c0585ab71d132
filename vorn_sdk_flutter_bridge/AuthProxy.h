#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "AuthLoginMethodsConfig.h"
#include "BridgeExport.h"
#include "RuntimesConfigs.h"
#include "core/utils/SharedSlot.h"

namespace VornFlutterBridge {

// The embedding application's door to sign-in: the hand-back of the Firebase step of an Apple
// sign-in. It keeps the login-methods record it was given (the application's own, not a copy),
// so a later change of that record's `apple` switch changes whether the outcome is forwarded.
// Every member may be called from any thread; no operation throws.
class VORN_BRIDGE_API AuthProxy {
  public:
    // A map of text to any value, as the sign-in facade takes it.
    using DataMap = RuntimesConfigs::ConfigMap;

    // Prints "VornSDK AuthProxy init: isEnabled=<b>, facebook=<b>, apple=<b>" to standard
    // output. A null record counts as one with both methods off.
    AuthProxy(bool isEnabled, std::shared_ptr<AuthLoginMethodsConfig> loginMethodsConfig) noexcept;

    // The users switch: stored and exposed; nothing reads it.
    bool isModuleEnable() const noexcept { return isModuleEnable_.load(); }
    void setIsModuleEnable(bool value) noexcept { isModuleEnable_.store(value); }
    std::shared_ptr<AuthLoginMethodsConfig> loginMethodsConfig() const noexcept {
        return loginMethods_.load();
    }
    void setLoginMethodsConfig(std::shared_ptr<AuthLoginMethodsConfig> value) noexcept;

    // The application's Firebase outcome (loginType 0 Facebook, 1 Apple; the map's "success",
    // "idToken", "rawNonce") to the sign-in router, when the Apple login method is on; otherwise
    // one refusal line on standard output and nothing else.
    void handleFirebaseValidation(int64_t loginType, const DataMap& data) noexcept;

  private:
    std::atomic<bool> isModuleEnable_;
    VornCore::SharedSlot<AuthLoginMethodsConfig> loginMethods_;
};

}  // namespace VornFlutterBridge
