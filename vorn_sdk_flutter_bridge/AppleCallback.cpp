/*
 * Turns the sign-in response into compact JSON text and hands it to the plugin under a fixed
 * method name, keeping no state between calls.
 */
#include "AppleCallback.h"

#include "PlovaVornSdkFlutterBridgePlugin.h"

namespace VornFlutterBridge {

void AppleCallback::postSignInCallback(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.userAuth.apple.postSignInCallback",
                                                           vornNativeResponse.toJsonString());
}

void AppleCallback::postSignOutCallback(const VornCore::VornNativeResponse&) {}

}  // namespace VornFlutterBridge
