/*
 * Turns each experiments result into one event: the response is serialised to JSON text here and
 * leaves through the plug-in's class-level sender. The objects hold no state; ExperimentsRouter
 * makes one in its constructor and registers it with the facade.
 */
#include "ExperimentsCallbacks.h"

#include "PlovaVornSdkFlutterBridgePlugin.h"

namespace VornFlutterBridge {

// The two post methods send names ending in "Callback", which their own names lack, while the two
// update methods send theirs unchanged. An event name therefore cannot be derived from the method
// name by one rule.
void ExperimentsCallbacks::postExperimentsFetch(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.experiments.postExperimentsFetchCallback",
                                                           vornNativeResponse.toJsonString());
}

void ExperimentsCallbacks::postExperimentsLoad(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.experiments.postExperimentsLoadCallback",
                                                           vornNativeResponse.toJsonString());
}

void ExperimentsCallbacks::updateExperimentsParams(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.experiments.updateExperimentsParams",
                                                           vornNativeResponse.toJsonString());
}

void ExperimentsCallbacks::updateUserExperimentsMap(const VornCore::VornNativeResponse& vornNativeResponse) {
    PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter("vorn.experiments.updateUserExperimentsMap",
                                                           vornNativeResponse.toJsonString());
}

}  // namespace VornFlutterBridge
