/*
 * Turns sign-in and sign-out results into events, serialising each response to JSON text here and
 * sending it under a fixed name through the plug-in's class-level sender.
 */
#include "FacebookCallback.h"

#include "PlovaVornSdkFlutterBridgePlugin.h"

namespace VornFlutterBridge {

void FacebookCallback::postSignInCallback(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.userAuth.facebook.postSignInCallback",
                                                           vornNativeResponse.toJsonString());
}

void FacebookCallback::postSignOutCallback(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.userAuth.facebook.postSignOutCallback",
                                                           vornNativeResponse.toJsonString());
}

// The empty override must stay: without it the base class's version would run, or the class would
// be abstract if there is none.
void FacebookCallback::refreshAccessTokenCallback(const VornCore::VornNativeResponse&) {}

}  // namespace VornFlutterBridge
