#include "core/providers/HostCryptoProvider.h"

#include <utility>

namespace VornCore {

HostCryptoProvider::HostCryptoProvider(EncryptFunction encryptFunction, DecryptFunction decryptFunction,
                                       JsonFunction jsonFunction, FormatFunction formatFunction)
    : encryptFunction_(std::move(encryptFunction)),
      decryptFunction_(std::move(decryptFunction)),
      jsonFunction_(std::move(jsonFunction)),
      formatFunction_(std::move(formatFunction)) {}

std::string HostCryptoProvider::getEncryptedMessage(const std::string& msg, int32_t ts,
                                                    const std::string& base64Key,
                                                    const std::string& base64Iv) {
    if (!encryptFunction_) return fallback_.getEncryptedMessage(msg, ts, base64Key, base64Iv);
    return encryptFunction_(msg, ts, base64Key, base64Iv);
}

std::string HostCryptoProvider::getDecryptedMessage(const std::string& encryptedStr, int32_t ts,
                                                    const std::string& key, const std::string& iv) {
    if (!decryptFunction_) return fallback_.getDecryptedMessage(encryptedStr, ts, key, iv);
    return decryptFunction_(encryptedStr, ts, key, iv);
}

std::string HostCryptoProvider::convertMapToJson(const DataMap& map) {
    if (!jsonFunction_) return fallback_.convertMapToJson(map);
    return jsonFunction_(map);
}

std::string HostCryptoProvider::getFormattedMessage(const std::string& msg, int32_t ts,
                                                    const std::string& formatter) {
    if (!formatFunction_) return fallback_.getFormattedMessage(msg, ts, formatter);
    return formatFunction_(msg, ts, formatter);
}

}  // namespace VornCore
