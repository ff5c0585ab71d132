#pragma once

#include "BridgeExport.h"
#include "flutter/PluginRegistrar.h"

namespace VornFlutterBridge {

// The class that the app's generated plug-in registrant names; it hands the registrar on to
// PlovaVornSdkFlutterBridgePlugin.
class VORN_BRIDGE_API VornSdkFlutterBridgePlugin {
  public:
    static void registerWithRegistrar(VornPlatform::PluginRegistrar* registrar) noexcept;
};

}  // namespace VornFlutterBridge
