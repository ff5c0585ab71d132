/*
 * Turns each consent result into one event: the response is serialised to JSON text here and goes
 * out under a fixed name through the plug-in's class-level sender. The methods keep no state and
 * do not branch on the response, so a result that reports a failure takes the same path as a good
 * one.
 */
#include "ComplianceCallbacks.h"

#include "PlovaVornSdkFlutterBridgePlugin.h"

namespace VornFlutterBridge {

// The event name is a literal of its own, so renaming this method would not change the name sent.
void ComplianceCallbacks::onCMPInitialisedCallback(const VornCore::VornNativeResponse& r) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.compliance.onCMPInitialisedCallback",
                                                           r.toJsonString());
}

void ComplianceCallbacks::onCMPResponseCallback(const VornCore::VornNativeResponse& r) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.compliance.onCMPResponseCallback",
                                                           r.toJsonString());
}

void ComplianceCallbacks::onConsentsReceivedCallback(const VornCore::VornNativeResponse& r) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.compliance.onConsentsReceivedCallback",
                                                           r.toJsonString());
}

void ComplianceCallbacks::onTCStringResponseCallback(const VornCore::VornNativeResponse& r) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.compliance.onTCStringResponseCallback",
                                                           r.toJsonString());
}

}  // namespace VornFlutterBridge
