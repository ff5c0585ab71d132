#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "BridgeExport.h"
#include "UsersAuthConfig.h"

namespace VornFlutterBridge {

// The users record of the module configuration: the users switch (stored and exposed) and the
// sign-in settings.
class VORN_BRIDGE_API UsersConfig {
  public:
    UsersConfig(bool enabled, std::shared_ptr<UsersAuthConfig> usersAuth) noexcept
        : enabled_(enabled), usersAuth_(std::move(usersAuth)) {}

    bool enabled() const noexcept { return enabled_.load(); }
    void setEnabled(bool value) noexcept { enabled_.store(value); }
    std::shared_ptr<UsersAuthConfig> usersAuth() const noexcept {
        std::lock_guard lock(mutex_);
        return usersAuth_;
    }
    void setUsersAuth(std::shared_ptr<UsersAuthConfig> value) noexcept {
        std::lock_guard lock(mutex_);
        usersAuth_.swap(value);
    }

  private:
    mutable std::mutex mutex_;
    std::atomic<bool> enabled_;
    std::shared_ptr<UsersAuthConfig> usersAuth_;
};

}  // namespace VornFlutterBridge
