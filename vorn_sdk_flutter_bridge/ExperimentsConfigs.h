#pragma once

#include <atomic>

#include "BridgeExport.h"

namespace VornFlutterBridge {

// The experiments record of the module configuration: the module switch.
class VORN_BRIDGE_API ExperimentsConfigs {
  public:
    explicit ExperimentsConfigs(bool enabled) noexcept : enabled_(enabled) {}

    bool enabled() const noexcept { return enabled_.load(); }
    void setEnabled(bool value) noexcept { enabled_.store(value); }

  private:
    std::atomic<bool> enabled_;
};

}  // namespace VornFlutterBridge
