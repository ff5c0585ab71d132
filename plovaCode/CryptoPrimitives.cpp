/*
 * Puts OpenSSL's AES-CBC, HMAC-SHA-256, SHA-256 and random generator behind string-based calls,
 * and adds a hexadecimal encoder. Both cipher directions share runCbc(), which returns status 0
 * with the output or a negative status with none; the hashes signal failure by an empty text and
 * the generator by nullopt. Failure paths after a library call clear OpenSSL's error queue, so a
 * later failure does not pick up an old entry.
 */
#include "CryptoPrimitives.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace PlovaCode {
namespace {

// The key length in bytes alone selects the AES variant; null for other lengths, which runCbc()
// turns into status -1 before it creates a context.
const EVP_CIPHER* cbcCipherFor(std::size_t keyLength) {
    switch (keyLength) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

// Negates the reason of the earliest queued error, then empties the queue. With no reason to
// report it gives -1, so a failure cannot look like status 0.
int failureStatus() {
    const unsigned long err = ERR_get_error();
    ERR_clear_error();
    const int reason = ERR_GET_REASON(err);
    return reason > 0 ? -reason : -1;
}

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// One pass of EVP_CipherInit/Update/Final over `input`, fed in chunks small enough for the
// library's int lengths.
CryptoPrimitives::CipherResult runCbc(std::string_view key, std::string_view iv, std::string_view input,
                                      bool encrypt) {
    const EVP_CIPHER* cipher = cbcCipherFor(key.size());
    if (!cipher || iv.size() != CryptoPrimitives::AES_BLOCK) return {-1, {}};

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, bytesOf(key), bytesOf(iv), encrypt ? 1 : 0) != 1) {
        return {failureStatus(), {}};
    }
    // The extra block leaves room for padding: under the library's default padding, 5 bytes
    // encrypt to 16 and 16 bytes to 32.
    std::string out(input.size() + CryptoPrimitives::AES_BLOCK, '\0');
    std::size_t written = 0;
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    // The context carries partial blocks from one update to the next, so chunk borders do not
    // affect the result. Empty input skips the loop, and encrypting it yields one block of padding
    // from the final call.
    for (std::size_t offset = 0; offset < input.size(); offset += kChunk) {
        const auto n = static_cast<int>(std::min(kChunk, input.size() - offset));
        int produced = 0;
        if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + written), &produced,
                             bytesOf(input.substr(offset)), n) != 1) {
            return {failureStatus(), {}};
        }
        written += static_cast<std::size_t>(produced);
    }
    int produced = 0;
    // Encrypting, this writes the padded last block; decrypting, it checks and strips the padding,
    // so a ciphertext whose length is not a multiple of 16 fails here.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + written), &produced) !=
        1) {
        return {failureStatus(), {}};
    }
    written += static_cast<std::size_t>(produced);
    out.resize(written);
    return {0, std::move(out)};
}

}  // namespace

CryptoPrimitives::CipherResult CryptoPrimitives::aesCbcEncrypt(std::string_view key, std::string_view iv,
                                                               std::string_view plain) {
    return runCbc(key, iv, plain, true);
}

CryptoPrimitives::CipherResult CryptoPrimitives::aesCbcDecrypt(std::string_view key, std::string_view iv,
                                                               std::string_view cipher) {
    return runCbc(key, iv, cipher, false);
}

std::string CryptoPrimitives::hmacSha256(std::string_view key, std::string_view data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char kNoKey = 0;  // the library wants a pointer even for an empty key
    const unsigned char* keyBytes = key.empty() ? &kNoKey : bytesOf(key);
    // The key length is checked first because HMAC takes it as an int; the data length is passed
    // as a size_t.
    if (key.size() > INT_MAX || !HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), bytesOf(data),
                                      data.size(), mac, &length)) {
        ERR_clear_error();
        return {};
    }
    return std::string(reinterpret_cast<const char*>(mac), length);
}

std::string CryptoPrimitives::sha256(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::optional<std::string> CryptoPrimitives::randomBytes(std::size_t count) {
    if (count > INT_MAX) return std::nullopt;
    std::string bytes(count, '\0');
    // A count of zero gives an empty text, distinct from the nullopt of a failure, without asking
    // the generator.
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return bytes;
}

std::string CryptoPrimitives::toLowerHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Unsigned, since a negative char would give a negative index. The high half comes first:
        // 0xA7 becomes "a7".
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

}  // namespace PlovaCode
