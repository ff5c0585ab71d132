/*
 * Runs the request cryptography as the core gets it: initialize() puts a provider into the
 * registry and RequestCryptoProvider uses it with keys from a key table. The first test looks at
 * the registration itself, the second follows a request through signing, encryption and the
 * decryption of a reply. Expected values are worked out directly with CryptoPrimitives, so that
 * the layers under test do not confirm themselves. Registry, bindings, log level and clock are
 * process-wide, so their order of setup matters.
 */
#include <gtest/gtest.h>

#include "CryptoPrimitives.h"
#include "KeyTableFixture.h"
#include "LogCapture.h"
#include "VornProviderIntegration.h"
#include "clock/Clock.h"
#include "core/providers/HostCryptoProvider.h"
#include "core/providers/PlovaCodeBridge.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/Base64.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/requestHandler/CppLoader.h"
#include "core/vitals/requestHandler/RequestCryptoProvider.h"

using namespace VornCore;
using PlovaCode::CryptoPrimitives;
using PlovaCode::VornProviderIntegration;

TEST(VornProviderIntegration, RegistersTheRequestCryptographyOnEveryCall) {
    // The level is set and the capture opened before the first initialize(), so that both
    // registration messages can be counted below.
    LoggerConstants::setLogLevel(LoggerConstants::DEBUGGING);
    VornTest::LogCapture log;
    VornProviderIntegration::initialize();
    const auto first = ProviderRegistry::shared().getCryptoProvider();
    VornProviderIntegration::initialize();
    const auto second = ProviderRegistry::shared().getCryptoProvider();

    EXPECT_NE(first, second);  // fresh function values each time
    EXPECT_NE(dynamic_cast<HostCryptoProvider*>(second.get()), nullptr);
    EXPECT_EQ(log.matching("Registering crypto provider").size(), 2u);
    EXPECT_TRUE(
        PlovaCodeBridge::shared().getRegistrationStatus().starts_with("Crypto: true, UserCentrics: true"));
    EXPECT_TRUE(ProviderRegistry::shared().hasCryptoProvider());

    const std::string key = Base64::encode(std::string(32, 'k')), iv = Base64::encode(std::string(16, 'i'));
    // The replaced provider must go on working for callers that still hold it. Time stamps 1 and
    // 99 give the same cipher text, as the time stamp has no part in the result at this layer.
    for (const auto& p : {first, second}) {
        const std::string cipher = p->getEncryptedMessage("hello", 1, key, iv);
        EXPECT_EQ(cipher, second->getEncryptedMessage("hello", 99, key, iv));
        EXPECT_EQ(p->getDecryptedMessage(cipher, 2, key, iv), "hello");
        EXPECT_EQ(p->convertMapToJson({{"a", 1}}), R"({"a":1})");
        // This is the HMAC-SHA256 of an empty message under an empty key; neither being empty
        // counts as an error.
        EXPECT_EQ(p->getFormattedMessage("", 3, ""),
                  "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    }
}

// The core's request cryptography over the real provider and a key table, checked from outside
// with the table's own entries.
TEST(VornProviderIntegration, SignsAndEncryptsRequestsWithTheKeyTable) {
    VornTest::KeyTableFixture keys;
    // The loader has to be bound and the provider registered before the request cryptography is
    // used, as it takes its keys from the one and its cipher from the other.
    DependencyProvider::bindInstanceAsSingle<ICppLoader>(std::make_shared<CppLoader>());
    VornProviderIntegration::initialize();
    RequestCryptoProvider crypto;

    // The clock counts milliseconds. The int64_t is needed because the product does not fit in 32
    // bits.
    VornPlatform::Clock::setOverrideMs(int64_t{1700000002} * 1000);
    DataMap data = {{"gid", "g1"}, {"cli", "7"}, {"a", "x"}};
    crypto.formatData(data);
    // The signed text holds the fields sorted by key, each as key-value^, although the map was
    // filled in the order gid, cli, a. At the time 1700000002 the formatter entry 2 signs it.
    const std::string expected = CryptoPrimitives::toLowerHex(
        CryptoPrimitives::hmacSha256(keys.current().formatters[2], "a-x^cli-7^gid-g1^"));
    EXPECT_EQ(data["hInfo"], expected);
    EXPECT_EQ(data["hTs"], "1700000002");
    EXPECT_EQ(data["hEngine"], "4");

    const int32_t ts = 1700000003;
    // The request's ts differs from the signing time on purpose: 1700000003 selects key and IV
    // entry 3, while the signature above used entry 2.
    const std::string envelope = crypto.convertMapToJson({{"c", "uea"}, {"a", "fe"}, {"d", data}});
    const std::string cipher = crypto.getEncryptedMessage(envelope, ts);
    std::string oneLine = cipher;
    // Cipher text of this length is wrapped into lines, and decodeStrict() refuses line breaks, so
    // they are removed first.
    std::erase(oneLine, '\n');
    const auto plain = CryptoPrimitives::aesCbcDecrypt(*Base64::decodeStrict(keys.current().keys[3]),
                                                       *Base64::decodeStrict(keys.current().ivs[3]),
                                                       *Base64::decodeStrict(oneLine));
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.bytes, envelope);

    // A reply encrypted by the server with the entries of the request's ts decrypts.
    const auto reply = CryptoPrimitives::aesCbcEncrypt(*Base64::decodeStrict(keys.current().keys[3]),
                                                       *Base64::decodeStrict(keys.current().ivs[3]),
                                                       R"({"s":true,"c":"uea","a":"fe","d":{}})");
    // Base64::encode() without a line length gives one line, which the strict decoding accepts.
    // The same ts as in the request must be passed, since it picks the table entry.
    EXPECT_EQ(crypto.getDecryptedMessage(Base64::encode(reply.bytes), ts),
              R"({"s":true,"c":"uea","a":"fe","d":{}})");
    // The override is static state of the clock and would otherwise reach the tests that follow.
    VornPlatform::Clock::setOverrideMs(std::nullopt);
}
