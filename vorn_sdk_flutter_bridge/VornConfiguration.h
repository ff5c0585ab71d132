#pragma once

#include <memory>

#include "BridgeExport.h"
#include "UsersConfig.h"
#include "VitalsConfig.h"
#include "core/utils/SharedSlot.h"

namespace VornFlutterBridge {

// The root of the module configuration that the embedding app hands to the start-up; absent
// `vitals` means tracking, experiments and runtimes off, absent `users` the users module off.
// The records carry only switches and the runtime map; they hold their children by reference,
// and each field may be read and replaced from any thread.
class VORN_BRIDGE_API VornConfiguration {
  public:
    VornConfiguration(std::shared_ptr<VitalsConfig> vitals, std::shared_ptr<UsersConfig> users) noexcept {
        vitals_.store(std::move(vitals));
        users_.store(std::move(users));
    }

    std::shared_ptr<VitalsConfig> vitals() const noexcept { return vitals_.load(); }
    void setVitals(std::shared_ptr<VitalsConfig> value) noexcept { vitals_.store(std::move(value)); }
    std::shared_ptr<UsersConfig> users() const noexcept { return users_.load(); }
    void setUsers(std::shared_ptr<UsersConfig> value) noexcept { users_.store(std::move(value)); }

  private:
    VornCore::SharedSlot<VitalsConfig> vitals_;
    VornCore::SharedSlot<UsersConfig> users_;
};

}  // namespace VornFlutterBridge
