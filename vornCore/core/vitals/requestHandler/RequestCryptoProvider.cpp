/*
 * Forwards each request-crypto operation to one shared manager that is created at the first call.
 * The provider has no state of its own, so any instance reaches the same manager, and creating a
 * provider does not yet need a key-table loader.
 */
#include "core/vitals/requestHandler/RequestCryptoProvider.h"

#include "core/vitals/requestHandler/IosRequestCryptoManager.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

std::shared_ptr<IRequestCryptoManager> getPlatformRequestCryptoProvider() {
    // A failed construction leaves the static uninitialised, so the next call tries again.
    static VornPlatform::NoDestructor<const std::shared_ptr<IRequestCryptoManager>> manager(
        std::make_shared<IosRequestCryptoManager>());
    return *manager;
}

std::string RequestCryptoProvider::convertMapToJson(const DataMap& map) {
    return getPlatformRequestCryptoProvider()->convertMapToJson(map);
}

// The reference that comes back is the caller's own dataObj, so it lives as long as that map does.
DataMap& RequestCryptoProvider::formatData(DataMap& dataObj) {
    return getPlatformRequestCryptoProvider()->formatData(dataObj);
}

std::string RequestCryptoProvider::getEncryptedMessage(const std::string& msg, int32_t ts) {
    return getPlatformRequestCryptoProvider()->getEncryptedMessage(msg, ts);
}

std::string RequestCryptoProvider::getHEngine() {
    return getPlatformRequestCryptoProvider()->getHEngine();
}

std::string RequestCryptoProvider::getDecryptedMessage(const std::string& encryptedStr, int32_t ts) {
    return getPlatformRequestCryptoProvider()->getDecryptedMessage(encryptedStr, ts);
}

}  // namespace VornCore
