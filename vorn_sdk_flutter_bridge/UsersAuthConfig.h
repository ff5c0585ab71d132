#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "AuthLoginMethodsConfig.h"
#include "BridgeExport.h"

namespace VornFlutterBridge {

// The sign-in settings of the module configuration; no login methods means both off.
class VORN_BRIDGE_API UsersAuthConfig {
  public:
    UsersAuthConfig(std::shared_ptr<AuthLoginMethodsConfig> loginMethods) noexcept
        : loginMethods_(std::move(loginMethods)) {}

    std::shared_ptr<AuthLoginMethodsConfig> loginMethods() const noexcept {
        std::lock_guard lock(mutex_);
        return loginMethods_;
    }
    void setLoginMethods(std::shared_ptr<AuthLoginMethodsConfig> value) noexcept {
        std::lock_guard lock(mutex_);
        loginMethods_.swap(value);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<AuthLoginMethodsConfig> loginMethods_;
};

}  // namespace VornFlutterBridge
