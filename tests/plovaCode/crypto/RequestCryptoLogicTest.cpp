/*
 * Pins down the texts that the request cryptography returns, both results and errors. These
 * functions report failure through their return value, as a string starting with "Error", so the
 * exact wording and the order of the checks are part of what callers see. The helpers encrypt()
 * and decrypt() fill in a fixed key, IV and time stamp, and a test overrides what it wants to
 * vary. After the cipher tests come the signatures and the conversion of maps to JSON with its
 * limit on nesting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "CryptoPrimitives.h"
#include "core/utils/Base64.h"
#include "iosRequestCryptoLogic.h"

using PlovaCode::CryptoPrimitives;
using PlovaCode::iosRequestCryptoLogic;
using VornCore::Base64;
using VornCore::DataMap;

namespace {

std::string b64(const std::string& bytes) {
    return Base64::encode(bytes);
}

// Fixed throw-away key material, so that every run sees the same cipher texts.
const std::string kKey = b64(std::string("0123456789abcdef0123456789abcdef"));
// Fixed on purpose: decryption with a wrong key can by chance leave bytes that look like valid
// padding, roughly once in 256 tries. With constant key, IV and message the outcome is the same on
// each run.
const std::string kOtherKey = b64(std::string("fedcba9876543210fedcba9876543210"));
// Exactly 16 bytes before encoding, the one IV size that is accepted.
const std::string kIv = b64(std::string("iv-of-16-bytes!!"));

// The time stamp is passed as 0 because it does not affect the result.
std::string encrypt(const std::string& m, const std::string& key = kKey, const std::string& iv = kIv) {
    return iosRequestCryptoLogic::getEncryptedMessage(m, 0, key, iv);
}
std::string decrypt(const std::string& c, const std::string& key = kKey, const std::string& iv = kIv) {
    return iosRequestCryptoLogic::getDecryptedMessage(c, 0, key, iv);
}

}  // namespace

TEST(RequestCryptoLogic, CipherTextIsWholeBlocksWithAFullPaddingBlockWhenAligned) {
    // The cipher length is (plain / 16 + 1) * 16: 15 bytes give 16, but 16 bytes give 32, since
    // aligned text gets a whole block of padding. This lets the reader tell padding from content.
    const std::vector<std::pair<std::size_t, std::size_t>> lengths = {{0, 16},  {1, 16},  {15, 16},
                                                                      {16, 32}, {17, 32}, {32, 48}};
    for (const auto& [plain, cipher] : lengths) {
        const std::string text = encrypt(std::string(plain, 'a'));
        const auto bytes = Base64::decodeStrict(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(bytes->size(), cipher) << plain;
    }
    // An empty message still yields one block, and 16 bytes make 24 Base64 characters.
    EXPECT_EQ(encrypt("").size(), 24u);
    EXPECT_EQ(decrypt(encrypt("")), "");
}

TEST(RequestCryptoLogic, LongCipherTextComesInLinesOf76) {
    const std::string message(200, 'x');  // 208 cipher bytes, 280 Base64 characters
    const std::string text = encrypt(message);
    std::vector<std::string> lines;
    // Splits at the line feeds. For the last line lf is npos, and substr() then cuts the oversized
    // length at the end of the text.
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].size(), 76u);
    // 280 characters less three full lines of 76 leave 52.
    EXPECT_EQ(lines[3].size(), 280u - 3 * 76);
    EXPECT_NE(text.back(), '\n');

    // Strict decoding refuses the line breaks; joined into one line it decrypts.
    EXPECT_EQ(decrypt(text), "Error: Invalid Base64 encoding");
    std::string joined = text;
    std::erase(joined, '\n');
    EXPECT_EQ(decrypt(joined), message);
}

TEST(RequestCryptoLogic, SingleLineCipherTextDecryptsBackToTheMessage) {
    // Up to 47 message bytes the cipher text has at most 48 bytes, or 64 Base64 characters, and
    // fits on one line. These messages are all shorter, so they decrypt without joining.
    for (const std::string message :
         {"{\"c\":\"uea\",\"a\":\"fe\",\"d\":{}}", "caf\xc3\xa9 \xf0\x9f\x98\x80", "x"}) {
        const std::string text = encrypt(message);
        ASSERT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(decrypt(text), message);
    }
    for (const std::size_t keyBytes : {16u, 24u}) {  // AES-128 and AES-192 keys too
        const std::string key = b64(std::string(keyBytes, 'k'));
        EXPECT_EQ(decrypt(encrypt("hello", key), key), "hello");
    }
}

TEST(RequestCryptoLogic, EncryptionChecksInTheOrderOfItsSteps) {
    const std::string key20 = b64(std::string(20, 'k'));
    const std::string iv12 = b64(std::string(12, 'i'));
    struct Case {
        std::string message, key, iv, result;
    };
    // Several rows carry two faults at once, and the result shows which check comes first: text
    // and Base64 decoding, then the key size, then the IV size. An empty key or IV decodes to zero
    // bytes and is therefore a size error, not an encoding error.
    const std::vector<Case> cases = {
        {"ok\xff", kKey, kIv, "Error: Invalid encoding"},  // message not UTF-8
        {"m", "not base64!", kIv, "Error: Invalid encoding"},
        {"m", kKey + "\n", kIv, "Error: Invalid encoding"},
        {"m", kKey, "AAAA AAAA", "Error: Invalid encoding"},
        {"m", key20, kIv, "Error: Invalid key size"},
        {"m", key20, iv12, "Error: Invalid key size"},  // the key is checked first
        {"m", "", kIv, "Error: Invalid key size"},
        {"m", key20, "bad!", "Error: Invalid encoding"},  // decoding comes before sizes
        {"m", kKey, iv12, "Error: Invalid IV size, must be 16 bytes"},
        {"m", kKey, "", "Error: Invalid IV size, must be 16 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encrypt(c.message, c.key, c.iv), c.result) << c.key << " / " << c.iv;
}

TEST(RequestCryptoLogic, DecryptionFailsWithItsOwnTexts) {
    const std::string cipher = encrypt("secret message");
    // Valid Base64 of 8 bytes, so it passes the decoding and fails on its size, as key and as IV.
    const std::string short8 = b64(std::string(8, 'k'));
    struct Case {
        std::string cipher, key, iv, result;
    };
    // Decryption tells two kinds of failure apart: input that is not strict Base64, and everything
    // after that. Unlike encryption it does not name a wrong key or IV size. The empty cipher text
    // decodes well but holds no block, so it belongs to the second kind.
    const std::vector<Case> cases = {
        {cipher, "not base64!", kIv, "Error: Invalid Base64 encoding"},
        {cipher, kKey, "@@@@", "Error: Invalid Base64 encoding"},
        {cipher + "=", kKey, kIv, "Error: Invalid Base64 encoding"},
        {cipher, kOtherKey, kIv, "Error: Decryption failed"},  // wrong key: the padding does not check out
        {cipher, short8, kIv, "Error: Decryption failed"},     // sizes are checked, nothing is read past them
        {cipher, kKey, short8, "Error: Decryption failed"},
        {cipher, kKey, b64(std::string(32, 'i')), "Error: Decryption failed"},
        {b64(Base64::decodeStrict(cipher)->substr(0, 15)), kKey, kIv,
         "Error: Decryption failed"},  // not whole blocks
        {"", kKey, kIv, "Error: Decryption failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(decrypt(c.cipher, c.key, c.iv), c.result) << c.cipher;

    // Bytes that decrypt but are no UTF-8.
    const auto raw =
        CryptoPrimitives::aesCbcEncrypt(*Base64::decodeStrict(kKey), *Base64::decodeStrict(kIv), "\xff\xfe");
    // The padding is valid here and the failure comes from the UTF-8 check, yet the text is the
    // same as for a wrong key.
    EXPECT_EQ(decrypt(Base64::encode(raw.bytes)), "Error: Decryption failed");
}

TEST(RequestCryptoLogic, TheTimeStampChangesNoResult) {
    const std::string cipher = encrypt("m");
    // Negative values and the smallest int32_t are included so that no arithmetic on the time
    // stamp can slip into a result unnoticed.
    for (const int32_t ts : {0, 1, -1, 1700000000, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(iosRequestCryptoLogic::getEncryptedMessage("m", ts, kKey, kIv), cipher);
        EXPECT_EQ(iosRequestCryptoLogic::getDecryptedMessage(cipher, ts, kKey, kIv), "m");
        EXPECT_EQ(iosRequestCryptoLogic::getFormattedMessage("a-x^", ts, "k"),
                  iosRequestCryptoLogic::getFormattedMessage("a-x^", 0, "k"));
    }
}

TEST(RequestCryptoLogic, SignaturesAre64LowercaseHexDigits) {
    EXPECT_EQ(iosRequestCryptoLogic::getFormattedMessage("", 0, ""),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    const std::string sig = iosRequestCryptoLogic::getFormattedMessage("a-x^cli-7^gid-g1^", 0, "signing key");
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(sig, iosRequestCryptoLogic::getFormattedMessage("a-x^cli-7^gid-g1^", 0, "other key"));
    // Message and key must both be UTF-8. The byte 0xc0 can never occur in it, and the bytes ed a0
    // 80 encode a surrogate, which UTF-8 forbids.
    EXPECT_EQ(iosRequestCryptoLogic::getFormattedMessage("bad\xc0", 0, "k"), "Error: Invalid encoding");
    EXPECT_EQ(iosRequestCryptoLogic::getFormattedMessage("m", 0, "\xed\xa0\x80"), "Error: Invalid encoding");
}

TEST(RequestCryptoLogic, JsonConversionIsCompactAndReportsWhatJsonCannotHold) {
    EXPECT_EQ(iosRequestCryptoLogic::convertMapToJson(DataMap::object()), "{}");
    // A default DataMap is null, not an object, and is written as an empty map; other values that
    // are not objects are refused further down.
    EXPECT_EQ(iosRequestCryptoLogic::convertMapToJson(DataMap()), "{}");
    const DataMap map = {{"c", "track"}, {"d", {{"n", 1}, {"q", "say \"hi\""}, {"l", {1.5, true, nullptr}}}}};
    const std::string json = iosRequestCryptoLogic::convertMapToJson(map);
    // The keys keep the order in which they were inserted: n, q, l stays so and is not sorted.
    EXPECT_EQ(json, R"({"c":"track","d":{"n":1,"q":"say \"hi\"","l":[1.5,true,null]}})");
    EXPECT_EQ(DataMap::parse(json), map);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no NaN or infinity, and the library's dump() would write null in their place. The
    // conversion reports them instead, at any depth shown here, and also refuses a top level that
    // is a list or a text.
    const std::vector<DataMap> unwritable = {
        {{"x", nan}}, {{"x", inf}}, {{"d", {{"deep", {1, -inf}}}}}, DataMap::array({1, 2}), DataMap("text"),
    };
    for (const auto& m : unwritable) {
        // rfind() with position 0 tests for the prefix alone, leaving the detail after it open.
        EXPECT_EQ(iosRequestCryptoLogic::convertMapToJson(m).rfind("Error converting map to JSON: ", 0), 0u)
            << m.dump();
    }
    // The bad text stands once as a value, once as a key and once inside a list; all three give
    // the same message, which differs from the one for unwritable numbers.
    for (const DataMap& m :
         {DataMap{{"v", "bad\xff"}}, DataMap{{"bad\xc3", 1}}, DataMap{{"l", {"ok", "\xed\xa0\x80"}}}}) {
        EXPECT_EQ(iosRequestCryptoLogic::convertMapToJson(m), "Error: Could not encode JSON string");
    }
}

namespace {

// A map nested exactly `levels` deep (the outermost map is level 1), every third level a list.
DataMap nestedMap(int levels) {
    // Built from the inside out: the leaf map is the deepest level and the loop wraps it levels -
    // 1 times. nestedMap(4) gives {"m":{"m":[{"leaf":1}]}}, with level 3 as the list. A loop
    // rather than recursion lets the helper itself reach 100000 levels.
    DataMap inner = {{"leaf", 1}};
    for (int level = levels - 1; level >= 1; --level) {
        // The inner value is moved into its wrapper; copying it would walk the whole nest again at
        // each level.
        DataMap outer = level % 3 == 0 && level != 1 ? DataMap::array({std::move(inner)})
                                                     : DataMap{{"m", std::move(inner)}};
        inner = std::move(outer);
    }
    return inner;
}

}  // namespace

TEST(RequestCryptoLogic, NestingDeeperThan64LevelsIsRefusedWithoutExhaustingTheStack) {
    // The limit is inclusive: 64 levels are still written, with the same bytes as dump().
    const DataMap atLimit = nestedMap(64);
    EXPECT_EQ(iosRequestCryptoLogic::convertMapToJson(atLimit), atLimit.dump());
    // 65 is the first depth refused. 100000 shows that the writer gives up at the limit rather
    // than descending to the bottom first.
    for (int levels : {65, 66, 100000}) {
        SCOPED_TRACE(levels);
        EXPECT_EQ(iosRequestCryptoLogic::convertMapToJson(nestedMap(levels)),
                  "Error converting map to JSON: nesting deeper than 64 levels in JSON write");
    }
}
