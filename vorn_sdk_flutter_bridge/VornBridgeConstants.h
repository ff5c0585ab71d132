#pragma once

#include <string>

#include "BridgeExport.h"

namespace VornFlutterBridge {

// The two environment names that VornBridge::initialise accepts, read from the core's constants
// on first use and kept.
class VORN_BRIDGE_API VornBridgeConstants {
  public:
    VornBridgeConstants() = delete;

    static const std::string& STAGING_ENV() noexcept;
    static const std::string& PROD_ENV() noexcept;
};

}  // namespace VornFlutterBridge
