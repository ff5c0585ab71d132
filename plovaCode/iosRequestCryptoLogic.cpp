/*
 * Encrypts, decrypts, serialises and signs request messages for the core. Each operation checks
 * its inputs, hands the bytes to CryptoPrimitives or CompactJson and returns text; a failure, a
 * thrown one included, is also returned as text, beginning with "Error". Keys, IVs and ciphertext
 * cross this boundary as Base64, messages as UTF-8. Nothing is kept between calls.
 */
#include "iosRequestCryptoLogic.h"

#include <cmath>
#include <optional>

#include "CompactJson.h"
#include "CryptoPrimitives.h"
#include "core/utils/Base64.h"
#include "core/utils/Utf8.h"

namespace PlovaCode {
namespace {

using VornCore::Base64;
using VornCore::DataMap;
using VornCore::Utf8;

constexpr const char* kJsonError = "Error converting map to JSON: ";

// The deepest nesting of maps and lists a request message may have, as the configuration readers
// allow; deeper ones are refused before any recursive walk could exhaust the stack.
constexpr int kMaxJsonDepth = 64;

// True when `value` nests maps and lists more than `levelsLeft` levels deep.
bool nestsDeeperThan(const DataMap& value, int levelsLeft) {
    if (!value.is_structured()) return false;
    // Reached only by a map or list, empty ones included. With levelsLeft 1, {"a":1} passes, while
    // in {"a":[]} the list arrives with 0 and is too deep.
    if (levelsLeft == 0) return true;
    for (const auto& element : value) {
        if (nestsDeeperThan(element, levelsLeft - 1)) return true;
    }
    return false;
}

// Recurses without a limit of its own, so convertMapToJson must run nestsDeeperThan first.
bool holdsNonFiniteNumber(const DataMap& value) {
    if (value.is_number_float()) return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (holdsNonFiniteNumber(element)) return true;
        }
    }
    return false;
}

}  // namespace

std::string iosRequestCryptoLogic::getEncryptedMessage(const std::string& message, int32_t,
                                                       const std::string& key, const std::string& iv) {
    try {
        // getDecryptedMessage refuses output that is not UTF-8, so other bytes encrypted here
        // could not be read back.
        if (!Utf8::isValid(message)) return "Error: Invalid encoding";
        const auto keyBytes = Base64::decodeStrict(key);
        if (!keyBytes) return "Error: Invalid encoding";
        const auto ivBytes = Base64::decodeStrict(iv);
        if (!ivBytes) return "Error: Invalid encoding";
        // The sizes are those of the decoded bytes: a 32-byte key arrives as 44 Base64 characters.
        if (!CryptoPrimitives::isAesKeyLength(keyBytes->size())) return "Error: Invalid key size";
        if (ivBytes->size() != CryptoPrimitives::AES_BLOCK) return "Error: Invalid IV size, must be 16 bytes";

        // Padding adds 1 to 16 bytes: a 5-byte message becomes 16 bytes, a 16-byte one 32.
        const auto result = CryptoPrimitives::aesCbcEncrypt(*keyBytes, *ivBytes, message);
        if (result.status != 0)
            return "Error: Encryption failed with status " + std::to_string(result.status);
        return Base64::encode(result.bytes, BASE64_LINE_LENGTH);
    } catch (...) {
        return "Error: Encryption failed with status -1";
    }
}

std::string iosRequestCryptoLogic::getDecryptedMessage(const std::string& cipherText, int32_t,
                                                       const std::string& key, const std::string& iv) {
    try {
        const auto cipherBytes = Base64::decodeStrict(cipherText);
        const auto keyBytes = Base64::decodeStrict(key);
        const auto ivBytes = Base64::decodeStrict(iv);
        if (!cipherBytes || !keyBytes || !ivBytes) return "Error: Invalid Base64 encoding";
        // The cipher must never read past a short key or IV: a wrong size is a failed decryption.
        if (!CryptoPrimitives::isAesKeyLength(keyBytes->size()) ||
            ivBytes->size() != CryptoPrimitives::AES_BLOCK) {
            return "Error: Decryption failed";
        }
        auto result = CryptoPrimitives::aesCbcDecrypt(*keyBytes, *ivBytes, *cipherBytes);
        // A wrong key can leave valid padding by chance; the UTF-8 test catches such output when
        // it is not text.
        if (result.status != 0 || !Utf8::isValid(result.bytes)) return "Error: Decryption failed";
        // A member of a local is not moved implicitly on return, so std::move saves a copy.
        return std::move(result.bytes);
    } catch (...) {
        return "Error: Decryption failed";
    }
}

std::string iosRequestCryptoLogic::convertMapToJson(const DataMap& map) {
    try {
        // A null DataMap counts as an empty map.
        if (map.is_null()) return "{}";
        if (!map.is_object())
            return std::string(kJsonError) + "Invalid top-level type in JSON write (not a map)";
        if (nestsDeeperThan(map, kMaxJsonDepth)) {
            return std::string(kJsonError) + "nesting deeper than " + std::to_string(kMaxJsonDepth) +
                   " levels in JSON write";
        }
        // JSON has no notation for NaN or infinity, so one such number at any depth refuses the
        // whole map.
        if (holdsNonFiniteNumber(map)) {
            return std::string(kJsonError) + "Invalid number value (NaN or infinity) in JSON write";
        }
        return CompactJson::write(map);
    } catch (const DataMap::type_error& e) {
        // 316: a text (key or value) that is not UTF-8, so the written bytes would not be either.
        if (e.id == 316) return "Error: Could not encode JSON string";
        // This handler must stand before the one for std::exception, a base of type_error, or 316
        // would lose its own message.
        return std::string(kJsonError) + e.what();
    } catch (const std::exception& e) {
        return std::string(kJsonError) + e.what();
    } catch (...) {
        return std::string(kJsonError) + "unknown failure";
    }
}

std::string iosRequestCryptoLogic::getFormattedMessage(const std::string& message, int32_t,
                                                       const std::string& signingText) {
    try {
        if (!Utf8::isValid(message) || !Utf8::isValid(signingText)) return "Error: Invalid encoding";
        // The signing text is the HMAC key as it stands, not Base64-decoded; the 32-byte result
        // becomes 64 hexadecimal digits.
        const std::string mac = CryptoPrimitives::hmacSha256(signingText, message);
        if (mac.empty()) return "Error: Invalid encoding";
        return CryptoPrimitives::toLowerHex(mac);
    } catch (...) {
        return "Error: Invalid encoding";
    }
}

}  // namespace PlovaCode
