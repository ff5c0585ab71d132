#pragma once

#include <optional>

#include "PlatformConsentUserResponse.h"
#include "PlovaExport.h"
#include "core/providers/ConsentResponseData.h"

namespace PlovaCode {

// The entry of the provider layer: hands the core this library's implementations as function
// values. Never instantiated; holds no state.
class PLOVA_CODE_API VornProviderIntegration {
  public:
    VornProviderIntegration() = delete;

    // Registers, on the calling thread, the request cryptography (encrypt, decrypt, JSON
    // conversion, message signature of iosRequestCryptoLogic) as the core's crypto provider and
    // the consent banner (UsercentricsManager: first layer, second layer, second layer in a host
    // view) as its consent display, then Facebook login (FacebookProviderBridge) and Sign in with
    // Apple (AppleProviderBridge). Called at the start of every SDK start-up; each call registers
    // fresh function values that replace the earlier ones and behave the same. Never fails or
    // throws.
    static void initialize() noexcept;

    // A consent answer with no consents, controller "default_controller" and "NO_INTERACTION".
    static VornCore::ConsentResponseData createEmptyResponse();

  private:
    PLOVA_CODE_HIDDEN static void registerAllProviders();
    // The core's record of the banner's answer; nothing for nothing.
    static std::optional<VornCore::ConsentResponseData> convertToZentraResponse(
        const std::optional<PlatformConsentUserResponse>& response);
};

}  // namespace PlovaCode
