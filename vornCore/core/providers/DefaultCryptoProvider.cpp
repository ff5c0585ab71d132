/*
 * Builds each answer by plain text joining from the arguments alone, keeping no state, so equal
 * input gives equal output.
 */
#include "core/providers/DefaultCryptoProvider.h"

namespace VornCore {
std::string DefaultCryptoProvider::getEncryptedMessage(const std::string& msg, int32_t, const std::string&,
                                                       const std::string&) {
    return "FALLBACK_ENCRYPTED_" + msg;
}

std::string DefaultCryptoProvider::getDecryptedMessage(const std::string& encryptedStr, int32_t,
                                                       const std::string&, const std::string&) {
    return "FALLBACK_DECRYPTED_" + encryptedStr;
}

// For example, a map holding a = 1 and b = true gives {"a":"1","b":"true"}.
std::string DefaultCryptoProvider::convertMapToJson(const DataMap& map) {
    std::string out = "{";
    if (map.is_object()) {
        bool first = true;
        for (const auto& [key, value] : map.items()) {
            // The comma goes before every entry but the first, so none trails at the end.
            if (!first) out += ",";
            first = false;
            out += "\"" + key + "\":\"" + dataValueText(value) + "\"";
        }
    }
    return out + "}";
}

std::string DefaultCryptoProvider::getFormattedMessage(const std::string& msg, int32_t ts,
                                                       const std::string&) {
    // The text "hi" at ts 5 gives "hi:5".
    return msg + ":" + std::to_string(ts);
}

}  // namespace VornCore
