#pragma once

#include <memory>

#include "AuthLoginMethodsConfig.h"
#include "BridgeExport.h"
#include "core/utils/SharedSlot.h"

namespace VornFlutterBridge {

// The sign-in settings of the module configuration; no login methods means both off.
class VORN_BRIDGE_API UsersAuthConfig {
  public:
    UsersAuthConfig(std::shared_ptr<AuthLoginMethodsConfig> loginMethods) noexcept {
        loginMethods_.store(std::move(loginMethods));
    }

    std::shared_ptr<AuthLoginMethodsConfig> loginMethods() const noexcept { return loginMethods_.load(); }
    void setLoginMethods(std::shared_ptr<AuthLoginMethodsConfig> value) noexcept {
        loginMethods_.store(std::move(value));
    }

  private:
    VornCore::SharedSlot<AuthLoginMethodsConfig> loginMethods_;
};

}  // namespace VornFlutterBridge
