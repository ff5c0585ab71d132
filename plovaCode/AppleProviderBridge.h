#pragma once

#include "PlovaExport.h"

namespace PlovaCode {

// Registers Sign in with Apple with the core.
class PLOVA_CODE_API AppleProviderBridge {
  public:
    AppleProviderBridge() = delete;

    // The user-defaults flag the sign-out clears.
    static constexpr const char* SIGNED_IN_KEY = "apple_user_signed_in";

    // Hands the core two function values: login (the permissions text is ignored; starts
    // AppleSignInManager's flow) and logout (false under SIGNED_IN_KEY in the standard user
    // defaults, written through; the platform's authorization is not revoked and the core is not
    // called back). Never fails.
    static void registerAppleProvider() noexcept;
};

}  // namespace PlovaCode
