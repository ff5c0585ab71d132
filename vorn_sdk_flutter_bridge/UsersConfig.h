#pragma once

#include <atomic>
#include <memory>

#include "BridgeExport.h"
#include "UsersAuthConfig.h"
#include "core/utils/SharedSlot.h"

namespace VornFlutterBridge {

// The users record of the module configuration: the users switch (stored and exposed) and the
// sign-in settings.
class VORN_BRIDGE_API UsersConfig {
  public:
    UsersConfig(bool enabled, std::shared_ptr<UsersAuthConfig> usersAuth) noexcept : enabled_(enabled) {
        usersAuth_.store(std::move(usersAuth));
    }

    bool enabled() const noexcept { return enabled_.load(); }
    void setEnabled(bool value) noexcept { enabled_.store(value); }
    std::shared_ptr<UsersAuthConfig> usersAuth() const noexcept { return usersAuth_.load(); }
    void setUsersAuth(std::shared_ptr<UsersAuthConfig> value) noexcept { usersAuth_.store(std::move(value)); }

  private:
    std::atomic<bool> enabled_;
    VornCore::SharedSlot<UsersAuthConfig> usersAuth_;
};

}  // namespace VornFlutterBridge
