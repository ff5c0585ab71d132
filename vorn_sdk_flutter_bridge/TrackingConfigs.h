#pragma once

#include <atomic>

#include "BridgeExport.h"

namespace VornFlutterBridge {

// The tracking record of the module configuration: the module switch, and whether the
// tracking facade samples events by the downloaded filter.
class VORN_BRIDGE_API TrackingConfigs {
  public:
    TrackingConfigs(bool enabled, bool trFilterEnable) noexcept
        : enabled_(enabled), trFilterEnable_(trFilterEnable) {}

    bool enabled() const noexcept { return enabled_.load(); }
    void setEnabled(bool value) noexcept { enabled_.store(value); }
    bool trFilterEnable() const noexcept { return trFilterEnable_.load(); }
    void setTrFilterEnable(bool value) noexcept { trFilterEnable_.store(value); }

  private:
    std::atomic<bool> enabled_;
    std::atomic<bool> trFilterEnable_;
};

}  // namespace VornFlutterBridge
