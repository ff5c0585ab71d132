#pragma once

#include "client/IFacebookCallbacks.h"

namespace VornFlutterBridge {

// Forwards Facebook sign-in and sign-out results to Dart as native-to-Dart calls whose argument
// is the response's compact JSON, on the thread the core calls it; a token refresh is not forwarded.
class FacebookCallback : public VornCore::IFacebookCallbacks {
  public:
    void postSignInCallback(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void postSignOutCallback(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void refreshAccessTokenCallback(const VornCore::VornNativeResponse& vornNativeResponse) override;
};

}  // namespace VornFlutterBridge
