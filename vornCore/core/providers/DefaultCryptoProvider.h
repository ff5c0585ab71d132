#pragma once

#include "core/providers/CryptoProvider.h"

namespace VornCore {

// The crypto provider in place until the host registers its own. It encrypts nothing: its
// results only mark what would have been done, and no key, IV or signing key appears in them.
class DefaultCryptoProvider : public CryptoProvider {
  public:
    // "FALLBACK_ENCRYPTED_" + msg.
    std::string getEncryptedMessage(const std::string& msg, int32_t ts, const std::string& base64Key,
                                    const std::string& base64Iv) override;
    // "FALLBACK_DECRYPTED_" + encryptedStr.
    std::string getDecryptedMessage(const std::string& encryptedStr, int32_t ts, const std::string& key,
                                    const std::string& iv) override;
    // "{" + the entries as "key":"value" joined by "," + "}", in the map's order. Every value is
    // written as a quoted text (texts unchanged, numbers in decimal, Booleans "true"/"false",
    // null "null", lists and maps as their compact JSON) and nothing is escaped, so the result is
    // no valid JSON once a text holds a double quote. A map that is not a JSON object gives "{}".
    std::string convertMapToJson(const DataMap& map) override;
    // msg + ":" + ts in decimal.
    std::string getFormattedMessage(const std::string& msg, int32_t ts,
                                    const std::string& formatter) override;
};

}  // namespace VornCore
