/*
 * Compares the cryptographic primitives with published test vectors for AES-CBC, HMAC-SHA256 and
 * SHA-256, and then checks that the request functions built on them give the same bytes. The
 * vectors stand as hex text and are turned into bytes by hexBytes(); results are compared as
 * lowercase hex, so a mismatch is readable. The last tests cover what vectors cannot show: fresh
 * random bytes and the refusal of wrong key and IV sizes.
 */
#include <gtest/gtest.h>

#include "CryptoPrimitives.h"
#include "HexBytes.h"
#include "core/utils/Base64.h"
#include "iosRequestCryptoLogic.h"

using PlovaCode::CryptoPrimitives;
using PlovaCode::iosRequestCryptoLogic;
using VornCore::Base64;

namespace {

// NIST SP 800-38A, F.2.1 / F.2.3 / F.2.5 (CBC-AES128/192/256): the same IV and four plaintext
// blocks under three keys. Our cipher pads, so its output is these blocks and one padding block.
const std::string kIv = "000102030405060708090a0b0c0d0e0f";
const std::string kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
struct CbcVector {
    std::string key, cipher;
};
// The keys are 16, 24 and 32 bytes long; that length alone selects the AES variant, as the cipher
// calls take no other hint.
const std::vector<CbcVector> kCbcVectors = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

}  // namespace

TEST(PublishedVectors, AesCbcOfNistSp800_38A) {
    for (const auto& v : kCbcVectors) {
        SCOPED_TRACE(v.key);
        const std::string key = hexBytes(v.key), iv = hexBytes(kIv), plain = hexBytes(kPlain);
        const auto enc = CryptoPrimitives::aesCbcEncrypt(key, iv, plain);
        ASSERT_EQ(enc.status, 0);
        // The plain text is 64 bytes, already whole blocks, so the padding adds a full block of
        // 16. A fatal check, because the substr() calls below cut at byte 64.
        ASSERT_EQ(enc.bytes.size(), 80u);  // four blocks and a whole padding block
        EXPECT_EQ(CryptoPrimitives::toLowerHex(enc.bytes.substr(0, 64)), v.cipher);

        // The published cipher text, closed by the padding block that follows its last block.
        const std::string cipher = hexBytes(v.cipher) + enc.bytes.substr(64);
        // In CBC each block is chained to the cipher block before it. Our padding block therefore
        // fits behind the published text, whose last block equals ours; without it the decryption
        // would find no valid padding.
        const auto dec = CryptoPrimitives::aesCbcDecrypt(key, iv, cipher);
        ASSERT_EQ(dec.status, 0);
        EXPECT_EQ(CryptoPrimitives::toLowerHex(dec.bytes), kPlain);
    }
}

TEST(PublishedVectors, AesCbcThroughTheRequestCryptography) {
    // The NIST blocks are not UTF-8, so only the decryption direction runs whole here; the first
    // block's plain text decides the result text, and what is not UTF-8 is reported.
    const auto& v = kCbcVectors[2];
    // The request functions take key and IV as Base64, whereas the primitives take raw bytes, so
    // the same vector is converted in two ways here.
    const std::string key = Base64::encode(hexBytes(v.key)), iv = Base64::encode(hexBytes(kIv));
    const auto enc = CryptoPrimitives::aesCbcEncrypt(hexBytes(v.key), hexBytes(kIv), hexBytes(kPlain));
    // The cipher step itself succeeds here; it is the UTF-8 check on the result that turns it into
    // an error text.
    EXPECT_EQ(iosRequestCryptoLogic::getDecryptedMessage(Base64::encode(enc.bytes), 0, key, iv),
              "Error: Decryption failed");  // 0xc1 0xbe ... is no UTF-8

    // The text has 32 bytes, giving 48 cipher bytes and 64 Base64 characters. That stays below the
    // line length of 76, so the output has no line break and can be decrypted as it is.
    const std::string text = "Sixteen byte msg, then some more";
    const std::string ours = iosRequestCryptoLogic::getEncryptedMessage(text, 0, key, iv);
    const auto direct = CryptoPrimitives::aesCbcEncrypt(hexBytes(v.key), hexBytes(kIv), text);
    EXPECT_EQ(ours, Base64::encode(direct.bytes, 76));
    EXPECT_EQ(iosRequestCryptoLogic::getDecryptedMessage(ours, 0, key, iv), text);
}

TEST(PublishedVectors, HmacSha256OfRfc4231) {
    // 131 bytes exceed the 64-byte block of SHA-256, so HMAC hashes this key first; the shorter
    // keys in the table are padded instead.
    const std::string aa131(131, '\xaa');
    // Each tuple holds key, data and expected MAC, in the argument order of hmacSha256().
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {hexBytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {aa131, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {aa131,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& [key, data, mac] : cases) {
        EXPECT_EQ(CryptoPrimitives::toLowerHex(CryptoPrimitives::hmacSha256(key, data)), mac) << data;
    }
    // The cases whose key and data are texts give the same through the message signature.
    EXPECT_EQ(iosRequestCryptoLogic::getFormattedMessage("what do ya want for nothing?", 0, "Jefe"),
              std::get<2>(cases[1]));
    // The signature takes the message first and the key last, the reverse of hmacSha256(). The
    // vectors with 0xaa keys cannot run this way, because such keys are not UTF-8, while 0x0b is a
    // plain ASCII control character.
    EXPECT_EQ(iosRequestCryptoLogic::getFormattedMessage("Hi There", 0, std::string(20, '\x0b')),
              std::get<2>(cases[0]));
}

TEST(PublishedVectors, Sha256OfTheFips180Examples) {
    // The lengths are chosen around the 64-byte block: nothing, three bytes, 56 bytes, where the
    // padding and the length field no longer fit and need a second block, and a million bytes over
    // many blocks.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [data, digest] : cases) {
        EXPECT_EQ(CryptoPrimitives::toLowerHex(CryptoPrimitives::sha256(data)), digest) << data.size();
    }
}

TEST(CryptoPrimitives, RandomBytesAreFreshEachTime) {
    const auto a = CryptoPrimitives::randomBytes(32), b = CryptoPrimitives::randomBytes(32);
    // Both results are optionals and are dereferenced below, so a failed draw has to end the test
    // here.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    // Two equal draws of 256 random bits are practically impossible, so equality would mean a
    // repeated state.
    EXPECT_NE(*a, *b);
    // A request for zero bytes succeeds with an empty string; it is not reported as a failure.
    EXPECT_EQ(CryptoPrimitives::randomBytes(0), std::string());
}

TEST(CryptoPrimitives, RejectsKeyAndIvSizesWithoutTouchingTheCipher) {
    const std::string iv(16, 'i');
    // The valid sizes are 16, 24 and 32 bytes. The list holds their direct neighbours 15, 31 and
    // 33, the empty key, and 20, which lies between two valid sizes.
    for (const std::size_t keyLength : {0u, 8u, 15u, 20u, 31u, 33u, 64u}) {
        EXPECT_NE(CryptoPrimitives::aesCbcEncrypt(std::string(keyLength, 'k'), iv, "m").status, 0)
            << keyLength;
        // The cipher text is one whole block, so its length gives no cause for refusal.
        EXPECT_NE(
            CryptoPrimitives::aesCbcDecrypt(std::string(keyLength, 'k'), iv, std::string(16, 'c')).status, 0);
    }
    // The IV must have exactly 16 bytes whatever the key size; a longer one is refused, not cut.
    for (const std::size_t ivLength : {0u, 8u, 12u, 15u, 17u, 32u}) {
        EXPECT_NE(CryptoPrimitives::aesCbcDecrypt(std::string(32, 'k'), std::string(ivLength, 'i'),
                                                  std::string(16, 'c'))
                      .status,
                  0)
            << ivLength;
    }
}
