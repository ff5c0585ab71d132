#pragma once

#include "PlovaExport.h"

namespace PlovaCode {

// The entry of the provider layer: hands the core this library's implementations as function
// values. Never instantiated; holds no state.
class PLOVA_CODE_API VornProviderIntegration {
  public:
    VornProviderIntegration() = delete;

    // Registers the request cryptography (encrypt, decrypt, JSON conversion, message signature of
    // iosRequestCryptoLogic) as the core's crypto provider, on the calling thread. Called at the
    // start of every SDK start-up; each call registers fresh function values that replace the
    // earlier ones and behave the same. The consent display and the sign-in providers stay the
    // core's fallbacks until this library implements them. Never fails or throws.
    static void initialize() noexcept;

  private:
    PLOVA_CODE_HIDDEN static void registerAllProviders();
};

}  // namespace PlovaCode
