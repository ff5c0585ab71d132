#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "LoopbackServer.h"

namespace VornTest {

// The maker's server side of request cryptography, on the provider layer's byte-level primitives:
// AES-CBC (PKCS#7) with the key and IV of ts mod 4, and the HMAC-SHA256 message signature under
// the signing key of ts mod 4. Key selection and the signed text are the server's own, so they
// check the SDK's from outside.
class ServerCrypto {
  public:
    // Decrypts Base64 cipher text (line breaks allowed); nullopt when it does not decrypt or the
    // time stamp selects no entry.
    static std::optional<std::string> decrypt(const std::string& base64, int64_t ts,
                                              const ServerKeyTable& table);
    // Encrypts to Base64 on one line.
    static std::string encrypt(const std::string& plain, int64_t ts, const ServerKeyTable& table);
    // 64 lowercase hex digits; nullopt when the time stamp selects no signing key.
    static std::optional<std::string> sign(const std::string& text, int64_t ts, const ServerKeyTable& table);
    // The signed text of a data map: its keys in ascending order, "hInfo", "hTs" and "hEngine"
    // left out, each as key "-" value "^" (text values as they are, numbers in decimal).
    static std::string signatureText(const nlohmann::ordered_json& data);
};

}  // namespace VornTest
