#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace PlovaCode {

// The byte-level cryptography of the provider layer, on OpenSSL's libcrypto. Bytes travel in
// std::string. Nothing here keeps state or key material.
class CryptoPrimitives {
  public:
    // Outcome of an AES-CBC operation: status 0 and the output bytes, or a non-zero status (the
    // negated OpenSSL reason code, -1 when the library gave none).
    struct CipherResult {
        int status = 0;
        std::string bytes;
    };

    // AES-CBC with PKCS#7 padding; the key length (16, 24 or 32 bytes) selects AES-128, -192 or
    // -256. A key of another length, or an IV that is not 16 bytes, gives a non-zero status
    // without touching the cipher.
    static CipherResult aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain);
    // The same for decryption; wrong padding or a length that is not whole blocks is a non-zero
    // status.
    static CipherResult aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher);

    // HMAC-SHA256 (RFC 2104) of `data` under `key`: 32 bytes. An empty key is allowed.
    static std::string hmacSha256(std::string_view key, std::string_view data);
    // SHA-256 of `data`: 32 bytes.
    static std::string sha256(std::string_view data);
    // `count` bytes from the operating system's secure random source; nullopt when it fails.
    static std::optional<std::string> randomBytes(std::size_t count);

    // Two lowercase hexadecimal digits per byte, in byte order.
    static std::string toLowerHex(std::string_view bytes);

    static bool isAesKeyLength(std::size_t length) { return length == 16 || length == 24 || length == 32; }
    static constexpr std::size_t AES_BLOCK = 16;
};

}  // namespace PlovaCode
