#pragma once

#include "client/IAppleCallbacks.h"

namespace VornFlutterBridge {

// Forwards Apple sign-in results to Dart as native-to-Dart calls whose argument is the
// response's compact JSON, on the thread the core calls it; a sign-out result is not forwarded.
class AppleCallback : public VornCore::IAppleCallbacks {
  public:
    void postSignInCallback(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void postSignOutCallback(const VornCore::VornNativeResponse& vornNativeResponse) override;
};

}  // namespace VornFlutterBridge
