/*
 * Routes each crypto operation to its host function value or to the fallback provider. An empty
 * function value is answered by the fallback directly, without a log line; a set one runs through
 * callHostFunction, which logs an exception and then asks for the replacement answer. The function
 * values are fixed at construction, so the choice for an operation does not change during the
 * object's life.
 */
#include "core/providers/HostCryptoProvider.h"

#include <utility>

#include "core/providers/HostFunctionGuard.h"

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
    // The two failure routes differ: with no function value the text "hi" comes back as
    // "FALLBACK_ENCRYPTED_hi", while a throwing one gives the error text below.
    if (!encryptFunction_) return fallback_.getEncryptedMessage(msg, ts, base64Key, base64Iv);
    // A failed encryption answers with an error text, not the fallback's marked plain text: the
    // caller then refuses to send the message rather than send it readable.
    return callHostFunction(
        "CryptoProvider.getEncryptedMessage", "encryptFunction",
        [&] { return encryptFunction_(msg, ts, base64Key, base64Iv); },
        [] { return std::string("Error: Encryption failed with status -1"); });
}

std::string HostCryptoProvider::getDecryptedMessage(const std::string& encryptedStr, int32_t ts,
                                                    const std::string& key, const std::string& iv) {
    // One lambda serves both the empty and the throwing case, so the two give the same answer: the
    // cipher text "abc" becomes "FALLBACK_DECRYPTED_abc".
    auto fallback = [&] { return fallback_.getDecryptedMessage(encryptedStr, ts, key, iv); };
    if (!decryptFunction_) return fallback();
    // Only an exception leads to the fallback; an error text the host returns normally is passed
    // on as the result.
    return callHostFunction(
        "CryptoProvider.getDecryptedMessage", "decryptFunction",
        [&] { return decryptFunction_(encryptedStr, ts, key, iv); }, fallback);
}

std::string HostCryptoProvider::convertMapToJson(const DataMap& map) {
    auto fallback = [&] { return fallback_.convertMapToJson(map); };
    if (!jsonFunction_) return fallback();
    return callHostFunction(
        "CryptoProvider.convertMapToJson", "jsonFunction", [&] { return jsonFunction_(map); }, fallback);
}

std::string HostCryptoProvider::getFormattedMessage(const std::string& msg, int32_t ts,
                                                    const std::string& formatter) {
    // If the host's function throws, the message "m" at ts 7 is answered with "m:7".
    auto fallback = [&] { return fallback_.getFormattedMessage(msg, ts, formatter); };
    if (!formatFunction_) return fallback();
    return callHostFunction(
        "CryptoProvider.getFormattedMessage", "formatFunction",
        [&] { return formatFunction_(msg, ts, formatter); }, fallback);
}

}  // namespace VornCore
