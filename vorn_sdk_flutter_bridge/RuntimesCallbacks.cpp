/*
 * Passes runtime results on to Dart: each callback turns the core's response into JSON text and
 * sends it through the plug-in's static function under its own method name. The class keeps no
 * state. The text is built before the channel is looked up, even if no channel is there to take
 * it.
 */
#include "RuntimesCallbacks.h"

#include "PlovaVornSdkFlutterBridgePlugin.h"

namespace VornFlutterBridge {

void RuntimesCallbacks::postRuntimeLoad(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.runtime.postRuntimeLoadCallback",
                                                           vornNativeResponse.toJsonString());
}

void RuntimesCallbacks::postRuntimeSave(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.runtime.postRuntimeSaveCallback",
                                                           vornNativeResponse.toJsonString());
}

void RuntimesCallbacks::updateRuntimeMap(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.runtime.updateRuntimeMap",
                                                           vornNativeResponse.toJsonString());
}

}  // namespace VornFlutterBridge
