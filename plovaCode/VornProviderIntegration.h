#pragma once

#include "PlovaExport.h"

namespace PlovaCode {

// The entry of the provider layer: hands the core this library's implementations as function
// values. Never instantiated; holds no state.
class PLOVA_CODE_API VornProviderIntegration {
  public:
    VornProviderIntegration() = delete;

    // Registers the request cryptography (encrypt, decrypt, JSON conversion, message signature of
    // iosRequestCryptoLogic) as the core's crypto provider, then Facebook login
    // (FacebookProviderBridge) and Sign in with Apple (AppleProviderBridge), on the calling thread.
    // Called at the start of every SDK start-up; each call registers fresh function values that
    // replace the earlier ones and behave the same. The consent display stays the core's fallback
    // until this library implements it. Never fails or throws.
    static void initialize() noexcept;

  private:
    static void registerAllProviders();
};

}  // namespace PlovaCode
