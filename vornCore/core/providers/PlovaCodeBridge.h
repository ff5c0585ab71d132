#pragma once

#include <string>
#include <vector>

#include "VornExport.h"
#include "core/providers/ConsentData.h"
#include "core/providers/ConsentResponseData.h"
#include "core/providers/HostFunctions.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

// The entry through which the host provider layer registers its function values with the core:
// each registration wraps them into a host-backed provider and stores it in ProviderRegistry,
// replacing the one held before. Also builds, for the provider layer, the consent records the
// core expects. Stateless; one object for the process. Its lines carry the tag "VornSDKAppleCore".
class VORN_CORE_API PlovaCodeBridge {
  public:
    static constexpr const char* TAG = "VornSDKAppleCore";

    static PlovaCodeBridge& shared() noexcept;
    static PlovaCodeBridge& plovaCodeBridge() noexcept;

    // The registrations report nothing and never fail (a failure to build the provider is logged
    // and leaves the slot as it was).
    // The crypto provider from the first four, then the consent display from the last three.
    void registerPlovaProviders(EncryptFunction encrypt, DecryptFunction decrypt, JsonFunction jsonConvert,
                                FormatFunction messageFormat, LayerFunction showFirst,
                                LayerFunction showSecond, HostViewFunction showWithHost) noexcept;
    void registerPlovaCryptoProvider(EncryptFunction encryptFunction, DecryptFunction decryptFunction,
                                     JsonFunction jsonFunction, FormatFunction formatFunction) noexcept;
    void registerPlovaUserCentricsProvider(LayerFunction firstLayerFunction,
                                           LayerFunction secondLayerFunction,
                                           HostViewFunction hostViewFunction) noexcept;
    void registerPlovaFacebookProvider(LoginFunction loginFunction, LogoutFunction logoutFunction,
                                       IsLoggedInFunction isLoggedInFunction) noexcept;
    void registerPlovaAppleProvider(LoginFunction loginFunction, LogoutFunction logoutFunction) noexcept;

    ConsentData createConsentData(std::string dataProcessor, bool isEssential, bool status,
                                  std::string templateId, std::string version) const;
    ConsentResponseData createConsentResponseData(std::vector<ConsentData> consents, std::string controllerId,
                                                  std::string userInteraction) const;
    ConsentResponseData createEmptyConsentResponseData(std::string controllerId,
                                                       std::string userInteraction) const;

    // "Crypto: <b>, UserCentrics: <b>, Facebook: <b>, Apple: <b>", each "true" when the host's own
    // provider is registered in that slot.
    std::string getRegistrationStatus() const noexcept;

    PlovaCodeBridge(const PlovaCodeBridge&) = delete;
    PlovaCodeBridge& operator=(const PlovaCodeBridge&) = delete;

  private:
    friend class VornPlatform::NoDestructor<PlovaCodeBridge>;  // shared() holds the one instance
    PlovaCodeBridge() = default;
};

}  // namespace VornCore
