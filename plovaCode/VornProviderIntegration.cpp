#include "VornProviderIntegration.h"

#include "AppleProviderBridge.h"
#include "FacebookProviderBridge.h"
#include "core/providers/PlovaCodeBridge.h"
#include "iosRequestCryptoLogic.h"

namespace PlovaCode {

void VornProviderIntegration::initialize() noexcept {
    try {
        registerAllProviders();
    } catch (...) {
        // Registration only allocates; when even that fails the core keeps its fallbacks. This
        // layer writes no log of its own.
    }
    FacebookProviderBridge::registerFacebookProvider();
    AppleProviderBridge::registerAppleProvider();
}

void VornProviderIntegration::registerAllProviders() {
    VornCore::PlovaCodeBridge::shared().registerPlovaCryptoProvider(
        [](const std::string& message, int32_t ts, const std::string& key, const std::string& iv) {
            return iosRequestCryptoLogic::getEncryptedMessage(message, ts, key, iv);
        },
        [](const std::string& cipherText, int32_t ts, const std::string& key, const std::string& iv) {
            return iosRequestCryptoLogic::getDecryptedMessage(cipherText, ts, key, iv);
        },
        [](const VornCore::DataMap& map) { return iosRequestCryptoLogic::convertMapToJson(map); },
        [](const std::string& message, int32_t ts, const std::string& signingText) {
            return iosRequestCryptoLogic::getFormattedMessage(message, ts, signingText);
        });
}

}  // namespace PlovaCode
