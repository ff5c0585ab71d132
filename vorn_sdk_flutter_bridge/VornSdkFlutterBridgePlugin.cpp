/*
 * Passes the registrar pointer, null included, unchanged to PlovaVornSdkFlutterBridgePlugin and
 * keeps no state.
 */
#include "VornSdkFlutterBridgePlugin.h"

#include "PlovaVornSdkFlutterBridgePlugin.h"

namespace VornFlutterBridge {

void VornSdkFlutterBridgePlugin::registerWithRegistrar(VornPlatform::PluginRegistrar* registrar) noexcept {
    PlovaVornSdkFlutterBridgePlugin::registerWith(registrar);
}

}  // namespace VornFlutterBridge
