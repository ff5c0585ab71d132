#pragma once

#include <atomic>

#include "BridgeExport.h"

namespace VornFlutterBridge {

// The sign-in methods of the module configuration. The sign-in proxy keeps this very record,
// so a later change of `apple` changes whether the Firebase outcome is forwarded.
class VORN_BRIDGE_API AuthLoginMethodsConfig {
  public:
    AuthLoginMethodsConfig(bool facebook, bool apple) noexcept : facebook_(facebook), apple_(apple) {}

    bool facebook() const noexcept { return facebook_.load(); }
    void setFacebook(bool value) noexcept { facebook_.store(value); }
    bool apple() const noexcept { return apple_.load(); }
    void setApple(bool value) noexcept { apple_.store(value); }

  private:
    std::atomic<bool> facebook_;
    std::atomic<bool> apple_;
};

}  // namespace VornFlutterBridge
