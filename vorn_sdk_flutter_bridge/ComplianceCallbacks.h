#pragma once

#include "client/ComplianceCMPCallbacks.h"

namespace VornFlutterBridge {

// Forwards every consent result to Dart as a native-to-Dart call whose argument is the
// response's compact JSON, on the thread the core calls it.
class ComplianceCallbacks : public VornCore::ComplianceCMPCallbacks {
  public:
    void onCMPInitialisedCallback(const VornCore::VornNativeResponse& r) override;
    void onCMPResponseCallback(const VornCore::VornNativeResponse& r) override;
    void onConsentsReceivedCallback(const VornCore::VornNativeResponse& r) override;
    void onTCStringResponseCallback(const VornCore::VornNativeResponse& r) override;
};

}  // namespace VornFlutterBridge
