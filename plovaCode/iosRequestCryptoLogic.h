#pragma once

#include <cstdint>
#include <string>

#include "PlovaExport.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace PlovaCode {

// The request cryptography the core hands to the host: AES-CBC encryption and decryption of
// request texts, JSON writing and the HMAC-SHA256 message signature. Key, IV and signing key
// arrive as arguments; nothing is kept. Every operation returns a text and never throws: a
// failure is one of the fixed texts beginning "Error". `ts` is accepted and ignored, so equal
// arguments give equal results whatever `ts` is. Safe on any thread, concurrently.
class PLOVA_CODE_API iosRequestCryptoLogic {
  public:
    // The AES-CBC (PKCS#7) cipher text of the UTF-8 `message` under the Base64 key (16, 24 or 32
    // bytes) and IV (16 bytes), as Base64 in lines of 76 characters joined by "\n" (none after the
    // last). Failures, the first that applies: "Error: Invalid encoding" (message not UTF-8, key
    // or IV not strict Base64), "Error: Invalid key size", "Error: Invalid IV size, must be 16
    // bytes", "Error: Encryption failed with status <n>".
    static std::string getEncryptedMessage(const std::string& message, int32_t ts, const std::string& key,
                                           const std::string& iv);

    // The UTF-8 plain text of the strict Base64 cipher text under the Base64 key and IV.
    // "Error: Invalid Base64 encoding" when any of the three is not strict Base64 (so a
    // line-broken cipher text fails); "Error: Decryption failed" for a key that is not 16, 24 or
    // 32 bytes, an IV that is not 16 bytes, a cipher failure (wrong key, bad padding, partial
    // block) or a result that is not UTF-8.
    static std::string getDecryptedMessage(const std::string& cipherText, int32_t ts, const std::string& key,
                                           const std::string& iv);

    // Compact JSON of `map` (keys in the map's order; the null map gives "{}"). A value JSON cannot
    // hold (NaN or an infinity) or a map that is not an object gives "Error converting map to
    // JSON: " + the reason; a text that is not UTF-8 gives "Error: Could not encode JSON string".
    static std::string convertMapToJson(const VornCore::DataMap& map);

    // HMAC-SHA256 of the UTF-8 `message` under the UTF-8 `signingText` as 64 lowercase hex
    // digits; "Error: Invalid encoding" when either is not UTF-8. Empty texts are accepted.
    static std::string getFormattedMessage(const std::string& message, int32_t ts,
                                           const std::string& signingText);

    static constexpr std::size_t BASE64_LINE_LENGTH = 76;
};

}  // namespace PlovaCode
