#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "BridgeExport.h"
#include "UsersConfig.h"
#include "VitalsConfig.h"

namespace VornFlutterBridge {

// The root of the module configuration that the embedding app hands to the start-up; absent
// `vitals` means tracking, experiments and runtimes off, absent `users` the users module off.
// The records carry only switches and the runtime map; they hold their children by reference.
class VORN_BRIDGE_API VornConfiguration {
  public:
    VornConfiguration(std::shared_ptr<VitalsConfig> vitals, std::shared_ptr<UsersConfig> users) noexcept
        : vitals_(std::move(vitals)), users_(std::move(users)) {}

    std::shared_ptr<VitalsConfig> vitals() const noexcept {
        std::lock_guard lock(mutex_);
        return vitals_;
    }
    void setVitals(std::shared_ptr<VitalsConfig> value) noexcept {
        std::lock_guard lock(mutex_);
        vitals_.swap(value);
    }
    std::shared_ptr<UsersConfig> users() const noexcept {
        std::lock_guard lock(mutex_);
        return users_;
    }
    void setUsers(std::shared_ptr<UsersConfig> value) noexcept {
        std::lock_guard lock(mutex_);
        users_.swap(value);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<VitalsConfig> vitals_;
    std::shared_ptr<UsersConfig> users_;
};

}  // namespace VornFlutterBridge
