/*
 * Plays the server side of message encryption in tests: it picks an entry of a key table by time
 * stamp, then decrypts, encrypts or signs with it. decrypt and encrypt meet in runCipher, which
 * turns each failure into an empty result; sign shares only the choice of entry. No state is kept
 * between calls.
 */
#include "ServerCrypto.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "CryptoPrimitives.h"
#include "core/utils/Base64.h"
#include "core/utils/Utf8.h"

namespace VornTest {
namespace {

using PlovaCode::CryptoPrimitives;

template <class Entries>
std::optional<size_t> entryIndex(int64_t ts, const Entries& entries) {
    // An empty table would make the remainder below a division by zero. With 4 entries, ts
    // 1700000000003 selects entry 3.
    if (entries.empty()) return std::nullopt;
    int64_t i = ts % static_cast<int64_t>(entries.size());
    // The remainder takes the sign of ts: with 4 entries, -3 gives -3 and selects nothing, while
    // -4 gives 0.
    if (i < 0) return std::nullopt;
    return static_cast<size_t>(i);
}

// The SDK sends its cipher text in lines of 76 characters; the server reads it either way.
std::optional<std::string> fromBase64(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
               text.end());
    return VornCore::Base64::decodeStrict(text);
}

std::optional<std::string> runCipher(const std::string& input, int64_t ts, const ServerKeyTable& table,
                                     bool encrypt) {
    // The index comes from keys and is used for ivs too, so ivs must be at least as long.
    auto i = entryIndex(ts, table.keys);
    if (!i) return std::nullopt;
    auto key = fromBase64(table.keys[*i]);
    auto iv = fromBase64(table.ivs[*i]);
    if (!key || !iv) return std::nullopt;
    auto result = encrypt ? CryptoPrimitives::aesCbcEncrypt(*key, *iv, input)
                          : CryptoPrimitives::aesCbcDecrypt(*key, *iv, input);
    if (result.status != 0) return std::nullopt;
    return result.bytes;
}

}  // namespace

std::optional<std::string> ServerCrypto::decrypt(const std::string& base64, int64_t ts,
                                                 const ServerKeyTable& table) {
    auto bytes = fromBase64(base64);
    if (!bytes) return std::nullopt;
    return runCipher(*bytes, ts, table, false);
}

std::string ServerCrypto::encrypt(const std::string& plain, int64_t ts, const ServerKeyTable& table) {
    auto bytes = runCipher(plain, ts, table, true);
    if (!bytes) throw std::runtime_error("loopback server: no key for ts " + std::to_string(ts));
    return VornCore::Base64::encode(*bytes);
}

std::optional<std::string> ServerCrypto::sign(const std::string& text, int64_t ts,
                                              const ServerKeyTable& table) {
    auto i = entryIndex(ts, table.formatters);
    if (!i) return std::nullopt;
    // The entry goes in as stored, without the Base64 decoding that keys and IVs get in runCipher.
    return CryptoPrimitives::toLowerHex(CryptoPrimitives::hmacSha256(table.formatters[*i], text));
}

std::string ServerCrypto::signatureText(const nlohmann::ordered_json& data) {
    // ordered_json keeps insertion order, so the keys are sorted here by UTF-16 units: U+1F600
    // (first unit D83D) comes before U+FF5E, which a sort of the UTF-8 bytes would reverse.
    std::vector<std::pair<std::u16string, std::string>> keys;
    for (const auto& item : data.items())
        if (item.key() != "hInfo" && item.key() != "hTs" && item.key() != "hEngine")
            keys.emplace_back(VornCore::Utf8::toUtf16(item.key()), item.key());
    std::sort(keys.begin(), keys.end());
    std::string text;
    for (const auto& [order, k] : keys) {
        const auto& v = data[k];
        // dump() would put quotes around a string value. The map {"b":2,"a":"x","hTs":5} gives
        // a-x^b-2^.
        text += k + "-" + (v.is_string() ? v.get<std::string>() : v.dump()) + "^";
    }
    return text;
}

}  // namespace VornTest
