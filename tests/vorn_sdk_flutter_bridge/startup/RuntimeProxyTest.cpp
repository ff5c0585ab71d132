// The runtime proxy over the real runtime module: its one initialise-and-retry, also when two
// threads miss at once, and values the module knows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "StartupFixture.h"
#include "core/configProvider/VornSettings.h"

using namespace StartupTest;

namespace {

class RuntimeProxyTest : public StartupFixture {
  protected:
    // The server addresses and the document have to be in place before start(), since the module
    // may download as soon as it runs. In the document, pairs are split by ";" and name from value
    // by ",": volume is 7, mode is hard.
    void SetUp() override {
        StartupFixture::SetUp();
        VornCore::VornSettings::setTrackingServerBase(server.baseUrl());
        VornCore::VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
        server.putRuntimeDocument("staging", "testgame", R"({"lu":"300","r":"volume,7;mode,hard"})");
        RuntimesConfigs::ConfigMap config = {{"shouldEnableClientLevelRuntimes", false},
                                             {"attemptSync", true}};
        start(std::make_shared<VornConfiguration>(
            std::make_shared<VitalsConfig>(nullptr, nullptr, std::make_shared<RuntimesConfigs>(true, config)),
            nullptr));
        proxy = VornBridge::modules()->runtimes();
    }
    // The SDK is taken down first, while the server it talks to still answers.
    void TearDown() override {
        StartupFixture::TearDown();
        server.stop();
    }
    // Counts log lines, so clearing the log in a test would reset it.
    size_t initialisations() const { return log.matching("initialiseModule Done").size(); }

    VornTest::KeyTableFixture keys;
    VornTest::LoopbackServer server;
    std::shared_ptr<RuntimesProxy> proxy;
};

TEST_F(RuntimeProxyTest, TwoThreadsMissingAtOnceInitialiseOnce) {
    // Each thread counts itself in and waits for the other, so that both ask for the missing key
    // at nearly the same time.
    std::atomic<int> ready{0};
    auto miss = [&] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        EXPECT_EQ(proxy->getRawRuntimeString("absent"), std::nullopt);
    };
    std::thread a(miss);
    std::thread b(miss);
    a.join();
    b.join();
    EXPECT_TRUE(proxy->isRuntimeDataLoaded());
    // Two misses but one initialisation: the thread that comes second must not start its own.
    EXPECT_EQ(initialisations(), 1u);

    // The module's own download lands; a known value is answered straight away, a missing one
    // never initialises again.
    VornTest::runMainUntil([&] { return proxy->getRawRuntimeString("volume").has_value(); });
    // Comes from the same document as "volume", so it needs no further wait.
    EXPECT_EQ(proxy->getRawRuntimeString("mode"), std::optional<std::string>("hard"));
    EXPECT_EQ(proxy->getRawRuntimeString("other"), std::nullopt);
    EXPECT_EQ(initialisations(), 1u);
}

TEST_F(RuntimeProxyTest, SwitchedOffRefusesWithItsLine) {
    // The switch is checked before the load, so the refusal neither initialises the module nor
    // uses up its one attempt.
    proxy->setIsModuleEnabled(false);
    EXPECT_EQ(proxy->getRawRuntimeString("volume"), std::nullopt);
    EXPECT_EQ(log.matching("Runtime Module is not enable").size(), 1u);
    EXPECT_EQ(initialisations(), 0u);
    EXPECT_FALSE(proxy->isRuntimeDataLoaded());
}

}  // namespace
