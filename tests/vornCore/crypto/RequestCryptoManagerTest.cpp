/*
 * These tests check how requests are signed and encrypted: which key, IV and signing key belong to
 * a time stamp, and what text is signed. The manager takes its key material from the bound
 * ICppLoader and passes the work to the registered crypto provider, here a recorder whose fixed
 * answers make the arguments visible. Signing reads the time from the clock, while encryption and
 * decryption are given it, so tests set the clock before calling formatData. The loader must be
 * bound before a manager is constructed.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "KeyTableFixture.h"
#include "clock/Clock.h"
#include "core/providers/ProviderRegistry.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/requestHandler/CppKeyHandler.h"
#include "core/vitals/requestHandler/CppLoader.h"
#include "core/vitals/requestHandler/IosRequestCryptoManager.h"
#include "core/vitals/requestHandler/RequestCryptoProvider.h"

using namespace VornCore;
using VornTest::KeyTableFixture;

namespace {

// Records what the manager hands to the crypto provider and answers with fixed texts.
class RecordingCrypto : public CryptoProvider {
  public:
    // For a signing call the key field holds the signing key and iv stays empty; a JSON call has
    // neither, and its ts is 0.
    struct Call {
        std::string op, text;
        int32_t ts;
        std::string key, iv;
    };
    std::string getEncryptedMessage(const std::string& msg, int32_t ts, const std::string& key,
                                    const std::string& iv) override {
        record({"enc", msg, ts, key, iv});
        // Looks like an error on purpose, so that a test can tell whether the manager passes such
        // a text on untouched.
        return "Error: Invalid key size";
    }
    std::string getDecryptedMessage(const std::string& s, int32_t ts, const std::string& key,
                                    const std::string& iv) override {
        record({"dec", s, ts, key, iv});
        return "plain";
    }
    std::string convertMapToJson(const DataMap& map) override {
        record({"json", map.dump(), 0, "", ""});
        return "json";
    }
    std::string getFormattedMessage(const std::string& msg, int32_t ts,
                                    const std::string& formatter) override {
        record({"fmt", msg, ts, formatter, ""});
        return "signature-of-" + msg;
    }
    // Returns a copy made under the lock, so callers can index it while other threads go on
    // recording.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void record(Call c) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(c));
    }
    std::mutex mutex_;
    std::vector<Call> calls_;
};

class RequestCryptoManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Constructing the manager throws std::logic_error while no loader is bound, so this comes
        // before any test body.
        DependencyProvider::bindInstanceAsSingle<ICppLoader>(std::make_shared<CppLoader>());
        ProviderRegistry::shared().registerCryptoProvider(crypto);
    }
    // The clock override is shared by the whole process and would otherwise carry over into later
    // tests.
    void TearDown() override { VornPlatform::Clock::setOverrideMs(std::nullopt); }

    // The extra 999 ms check that milliseconds are cut down to seconds: second 8 becomes 8999 ms,
    // which rounding would turn into 9.
    static void setClockSeconds(int64_t s) { VornPlatform::Clock::setOverrideMs(s * 1000 + 999); }

    // The signature text the manager hands to the provider for `map`.
    std::string signedText(DataMap map) {
        // Works on the by-value copy, as formatData writes the signature fields into its argument.
        // The signing call is the last one recorded, so its text is what back() holds.
        IosRequestCryptoManager().formatData(map);
        return crypto->calls().back().text;
    }

    KeyTableFixture keys;
    std::shared_ptr<RecordingCrypto> crypto = std::make_shared<RecordingCrypto>();
};

}  // namespace

TEST_F(RequestCryptoManagerTest, KeyIvAndSigningKeyShareTheIndexOfTheTimeStamp) {
    // The index is the time stamp modulo the set size of 4: 6 gives 2, 1700000003 gives 3, and
    // INT32_MAX, 2147483647, gives 3.
    const std::vector<std::pair<int32_t, size_t>> cases = {{0, 0},          {1, 1},          {6, 2},
                                                           {1700000003, 3}, {1700000004, 0}, {INT32_MAX, 3}};
    IosRequestCryptoManager manager;
    for (const auto& [ts, index] : cases) {
        SCOPED_TRACE(ts);
        EXPECT_EQ(manager.getEncryptedMessage("msg", ts), "Error: Invalid key size");  // passed on unchanged
        EXPECT_EQ(manager.getDecryptedMessage("cipher", ts), "plain");
        // formatData takes no time stamp, so the clock has to supply the same second that the two
        // calls above were given.
        setClockSeconds(ts);
        DataMap data = {{"a", "x"}};
        manager.formatData(data);
        const auto calls = crypto->calls();
        // Each round records encryption, decryption and signing in that order, so the last three
        // entries belong to this time stamp.
        const auto& enc = calls[calls.size() - 3];
        const auto& dec = calls[calls.size() - 2];
        const auto& fmt = calls.back();
        EXPECT_EQ(enc.op + enc.text, "encmsg");
        EXPECT_EQ(enc.ts, ts);
        EXPECT_EQ(enc.key, keys.current().keys[index]);
        EXPECT_EQ(enc.iv, keys.current().ivs[index]);
        EXPECT_EQ(dec.op + dec.text, "deccipher");
        EXPECT_EQ(dec.key, keys.current().keys[index]);
        EXPECT_EQ(dec.iv, keys.current().ivs[index]);
        EXPECT_EQ(fmt.ts, ts);
        EXPECT_EQ(fmt.key, keys.current().formatters[index]);
    }
}

TEST_F(RequestCryptoManagerTest, FormatDataSignsTheCallersMapInPlace) {
    setClockSeconds(1700000001);
    DataMap data = {{"cli", "7"}, {"gid", "g1"}, {"a", "x"}};
    DataMap& returned = IosRequestCryptoManager().formatData(data);

    // The result is a reference to the caller's own map, not to a signed copy.
    EXPECT_EQ(&returned, &data);
    const auto call = crypto->calls().back();
    // The signed text is sorted by key, with each entry written as key, "-", value, "^". The map
    // itself keeps its insertion order, as the dump below shows.
    EXPECT_EQ(call.text, "a-x^cli-7^gid-g1^");
    EXPECT_EQ(call.ts, 1700000001);
    EXPECT_EQ(call.key, keys.current().formatters[1]);
    EXPECT_EQ(data.dump(), R"({"cli":"7","gid":"g1","a":"x","hInfo":"signature-of-a-x^cli-7^gid-g1^",)"
                           R"("hTs":"1700000001","hEngine":"4"})");

    // Signing again leaves the signature fields out of the text and replaces their values.
    setClockSeconds(1700000002);
    IosRequestCryptoManager().formatData(data);
    EXPECT_EQ(crypto->calls().back().text, "a-x^cli-7^gid-g1^");
    EXPECT_EQ(crypto->calls().back().key, keys.current().formatters[2]);
    EXPECT_EQ(data["hTs"], "1700000002");
    // Three fields of the caller plus three signature fields; signing twice adds none.
    EXPECT_EQ(data.size(), 6u);
}

TEST_F(RequestCryptoManagerTest, AnEmptyMapGetsExactlyTheThreeSignatureFields) {
    // An explicit empty object and a default-constructed map must behave alike.
    for (DataMap data : {DataMap::object(), DataMap()}) {
        setClockSeconds(8);
        IosRequestCryptoManager().formatData(data);
        EXPECT_EQ(crypto->calls().back().text, "");
        EXPECT_EQ(data, (DataMap{{"hInfo", "signature-of-"}, {"hTs", "8"}, {"hEngine", "4"}}));
    }
}

TEST_F(RequestCryptoManagerTest, KeysSignInUtf16OrderWithTheirValueTexts) {
    struct Case {
        DataMap map;
        std::string text;
    };
    // Strings are signed without quotes, other values as their JSON text. Separators are not
    // escaped, so -3 under "neg" reads "neg--3^" and a value "a-b^c" keeps its own "-" and "^".
    // Old signature fields are left out, whatever their values.
    const std::vector<Case> cases = {
        {{{"a1", "4"}, {"a", "3"}, {"_x", "2"}, {"B", "1"}}, "B-1^_x-2^a-3^a1-4^"},
        {{{"hInfo", "old"}, {"z", "1"}, {"hTs", "5"}, {"hEngine", "3"}}, "z-1^"},
        {{{"n", 5}, {"neg", -3}, {"b", true}, {"big", 1700000000123}},
         "b-true^big-1700000000123^n-5^neg--3^"},
        {{{"d", {{"k", "v"}}}, {"l", {1, "x"}}}, R"(d-{"k":"v"}^l-[1,"x"]^)"},
        // U+FF61 sorts after U+1F600 by UTF-16 code units (0xFF61 > 0xD83D), before it by bytes.
        {{{"\xef\xbd\xa1", "1"}, {"\xf0\x9f\x98\x80", "2"}}, "\xf0\x9f\x98\x80-2^\xef\xbd\xa1-1^"},
        {{{"k", "a-b^c"}}, "k-a-b^c^"},
    };
    for (const auto& c : cases) EXPECT_EQ(signedText(c.map), c.text) << c.map.dump();
}

TEST_F(RequestCryptoManagerTest, UsesTheProviderRegisteredAtTheTimeOfEachCall) {
    IosRequestCryptoManager manager;
    EXPECT_EQ(manager.convertMapToJson({{"a", 1}}), "json");
    EXPECT_EQ(manager.getHEngine(), "4");

    // The manager already exists at this point, so the change takes effect only because the
    // provider is looked up on each call.
    ProviderRegistry::shared().registerCryptoProvider(nullptr);  // the fallback again
    setClockSeconds(1700000005);
    DataMap data = {{"a", "x"}};
    manager.formatData(data);
    // The fallback's signature is the signed text, a colon and the time stamp.
    EXPECT_EQ(data["hInfo"], "a-x^:1700000005");
    EXPECT_EQ(manager.getEncryptedMessage("{\"c\":\"uea\"}", 1700000005),
              "FALLBACK_ENCRYPTED_{\"c\":\"uea\"}");
    // The fallback turns the number 1 into the text "1".
    EXPECT_EQ(manager.convertMapToJson({{"a", 1}}), R"({"a":"1"})");
}

TEST_F(RequestCryptoManagerTest, ALoaderWithoutEntriesGivesEmptyKeyMaterial) {
    struct Empty : CppKeyHandler {
        int32_t keySetSize() noexcept override { return 0; }
    };
    // SetUp has already bound a full loader, so it is taken out before the empty one goes in, and
    // the manager is constructed after that.
    DependencyProvider::unbindInstanceAsSingle<ICppLoader>();
    DependencyProvider::bindInstanceAsSingle<ICppLoader>(std::make_shared<Empty>());
    IosRequestCryptoManager manager;
    manager.getEncryptedMessage("m", 5);
    DataMap data = DataMap::object();
    manager.formatData(data);
    const auto calls = crypto->calls();
    // The recorder is new for each test, so entry 0 is the encryption and entry 1 the signing.
    EXPECT_EQ(calls[0].key + calls[0].iv, "");
    EXPECT_EQ(calls[1].key, "");
    // The three signature fields are written even when the signing key is empty.
    EXPECT_EQ(data.size(), 3u);
}

TEST_F(RequestCryptoManagerTest, SignsAndEncryptsFromManyThreadsAtOnce) {
    // One service is shared by all the threads, while each round signs a map of its own.
    RequestCryptoProvider service;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                DataMap data = {{"t", t}, {"i", i}};
                service.formatData(data);
                // Key "i" sorts before "t", although "t" was put in first. A wrong text here would
                // mean that data from two threads got mixed.
                if (data["hInfo"] != "signature-of-i-" + std::to_string(i) + "^t-" + std::to_string(t) + "^")
                    ++wrong;
                if (service.getEncryptedMessage("m", i) != "Error: Invalid key size") ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Eight threads, 50 rounds and two provider calls a round make 800 entries, so no call was
    // lost or doubled.
    EXPECT_EQ(crypto->calls().size(), 8u * 50 * 2);
}

// A plain TEST without the fixture class, so no loader is bound at the start.
TEST(RequestCryptoProvider, FailsUntilTheLoaderIsBoundThenWorks) {
    KeyTableFixture keys;
    try {
        IosRequestCryptoManager manager;
        // Reached only if the constructor did not throw, which is itself the failure.
        FAIL() << "constructed without a loader";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("ICppLoader"), std::string::npos) << e.what();
    }
    RequestCryptoProvider service;
    // Creating the service works without a loader; only its first use fails. That failure must not
    // stick, or the call after the binding would throw as well.
    EXPECT_THROW(service.getHEngine(), std::logic_error);
    DependencyProvider::bindInstanceAsSingle<ICppLoader>(std::make_shared<CppLoader>());
    EXPECT_EQ(service.getHEngine(), "4");  // the next call constructs the manager again
    EXPECT_EQ(getPlatformRequestCryptoProvider(), getPlatformRequestCryptoProvider());
}
