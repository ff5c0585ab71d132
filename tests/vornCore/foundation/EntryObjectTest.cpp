/*
 * Checks the entry object, the constants that depend on the environment, the service locator and
 * the settings holder. Much of what they use is static: the current instance, environment, log
 * level, bindings and settings belong to the process and not to one object. A test therefore
 * depends on what ran before it in the process, and the order of calls inside a test matters. The
 * entry object tests build the core through their fixture and then read this state back. The
 * locator tests use small probe types and captured standard output, while the settings tests
 * compare captured log lines.
 */
#include <gtest/gtest.h>

#include "SdkTest.h"
#include "client/VornConstants.h"
#include "core/configProvider/ConfigProvider.h"
#include "core/configProvider/VornSettings.h"
#include "core/constants/PlatformType.h"
#include "core/constants/Version.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/DependencyProvider.h"

using namespace VornCore;

namespace {

class EntryObject : public VornTest::SdkTest {};

// One environment name given to the constructor, and the process state expected after it.
struct EnvCase {
    std::string env;
    bool staging;
    std::string envString;
    int32_t logLevel;
};

}  // namespace

// Only the exact text "vorn_staging" selects staging. An empty name, the short form "staging" and
// the upper-case form all end in production with level 6.
TEST_F(EntryObject, SelectsTheEnvironmentByItsExactName) {
    const std::vector<EnvCase> cases = {
        {"vorn_staging", true, "staging", 3}, {"vorn_prod", false, "prod", 6},    {"", false, "prod", 6},
        {"staging", false, "prod", 6},        {"VORN_STAGING", false, "prod", 6},
    };
    for (const auto& c : cases) {
        // Each case needs the state of a fresh process: reset what a construction changes.
        LoggerConstants::setLogLevel(LoggerConstants::ERROR);
        VornConstants().load(VornConstants::PROD_ENV);
        ASSERT_EQ(LoggerConstants::logLevel(), 6);

        auto vorn = startCore(c.env);
        ASSERT_NE(vorn, nullptr) << c.env;
        VornConstants constants;
        EXPECT_EQ(VornConstants::isStaging(), c.staging) << c.env;
        EXPECT_EQ(constants.isProd(), !c.staging) << c.env;
        EXPECT_EQ(VornConstants::getEnvString(), c.envString) << c.env;
        // The stored name is one of the two known ones, not the text passed in: an empty name
        // reads back as "vorn_prod".
        EXPECT_EQ(VornConstants::ENV(), c.staging ? "vorn_staging" : "vorn_prod") << c.env;
        EXPECT_EQ(LoggerConstants::logLevel(), c.logLevel) << c.env;
    }
}

// No core is started here, so these are the values in force before any construction.
TEST_F(EntryObject, ProcessStartsInProductionAtErrorLevel) {
    EXPECT_EQ(VornConstants::ENV(), "vorn_prod");
    EXPECT_TRUE(VornConstants().isProd());
    EXPECT_EQ(LoggerConstants::logLevel(), 6);
}

// Starting in production changes the environment but leaves the log level alone, so the 3 set by
// staging stays.
TEST_F(EntryObject, ProductionAfterStagingKeepsTheDebugLevel) {
    startCore("vorn_staging");
    startCore("vorn_prod");
    EXPECT_EQ(VornConstants::ENV(), "vorn_prod");
    EXPECT_EQ(VornConstants::getEnvString(), "prod");
    EXPECT_EQ(LoggerConstants::logLevel(), 3);
}

TEST_F(EntryObject, ASecondConstructionReplacesTheInstance) {
    auto first = startCore("vorn_staging", "g1", "7");
    ASSERT_EQ(Vorn::instance(), first);
    EXPECT_EQ(first->gameId(), "g1");
    EXPECT_EQ(first->cli(), "7");
    EXPECT_EQ(first->bridgeSpecific(), bridge);
    // The context is empty until a host sets one; construction does not fill it.
    EXPECT_FALSE(first->getContext().has_value());

    auto otherBridge = std::make_shared<VornTest::RecordingHostCallbacks>();
    // Created directly so that it gets a bridge of its own, which shows that the new instance does
    // not take over the old one's bridge.
    auto second = Vorn::create("g2", "8", otherBridge, "vorn_staging");
    ASSERT_NE(second, first);
    auto now = Vorn::instance();
    EXPECT_EQ(now, second);
    EXPECT_EQ(now->gameId(), "g2");
    EXPECT_EQ(now->cli(), "8");
    EXPECT_EQ(now->bridgeSpecific(), otherBridge);
}

TEST_F(EntryObject, SettableFieldsAndInstance) {
    auto vorn = startCore();
    vorn->setGameId("g9");
    vorn->setCli("c9");
    auto other = std::make_shared<VornTest::RecordingHostCallbacks>();
    vorn->setBridgeSpecific(other);
    // The text is wrapped in a std::string because any_cast needs the exact stored type; a bare
    // literal would be held as a character pointer and the cast below would throw.
    vorn->setContext(std::string("host object"));
    EXPECT_EQ(vorn->gameId(), "g9");
    EXPECT_EQ(vorn->cli(), "c9");
    EXPECT_EQ(vorn->bridgeSpecific(), other);
    EXPECT_EQ(std::any_cast<std::string>(vorn->getContext()), "host object");

    Vorn::setInstance(nullptr);
    EXPECT_EQ(Vorn::instance(), nullptr);
}

// The two accessors differ when there is no instance: one logs an error and returns null, the
// other throws a std::logic_error with the same message text. Callers of the first must check for
// null.
TEST_F(EntryObject, InstanceBeforeConstructionIsAnError) {
    EXPECT_EQ(Vorn::instance(), nullptr);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[Vorn>vorn] => UninitializedPropertyAccessException: lateinit "
                                       "property instance has not been initialized"});
    try {
        Vorn::requireInstance();
        FAIL() << "requireInstance must fail before construction";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "lateinit property instance has not been initialized");
    }
}

TEST_F(EntryObject, FieldsReadAndWrittenFromManyThreadsStayWhole) {
    auto vorn = startCore();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([vorn, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread writes one repeated letter in a length of its own, from 20 times 'a'
                // to 23 times 'd'. A read that mixed two writes would show different letters.
                vorn->setGameId(std::string(static_cast<size_t>(20 + t), static_cast<char>('a' + t)));
                const std::string g = vorn->gameId();
                // Another thread may write between the set and the get, so the value need not be
                // this thread's own; it only has to be one complete value.
                ASSERT_TRUE(g == "g1" || (g.size() >= 20 && g.find_first_not_of(g[0]) == std::string::npos))
                    << g;
                // All threads store the same object, so a read must return it at any moment, even
                // between two writes.
                Vorn::setInstance(vorn);
                ASSERT_EQ(Vorn::instance(), vorn);
            }
        });
    }
    for (auto& th : threads) th.join();
}

TEST_F(EntryObject, ConfigurationServerBaseIsASetting) {
    // Only the path is checked, not the host. The closing slash matters because file paths are
    // appended to the base as they are.
    EXPECT_TRUE(VornConstants::MISC_WEB_SERVER_BASE().ends_with("/misc_web_server/"));
    VornSettings::setConfigServerBase("https://config.example.test/misc_web_server/");
    EXPECT_EQ(VornConstants::MISC_WEB_SERVER_BASE(), "https://config.example.test/misc_web_server/");
    EXPECT_STREQ(VornConstants::HTTP_METHOD_GET, "GET");
    EXPECT_STREQ(VornConstants::HTTP_METHOD_POST, "POST");
    EXPECT_STREQ(VornConstants::HTTP_METHOD_DELETE, "DELETE");
}

// The version can be read through a method, a constant and a free function, and all three must
// agree.
TEST(VersionAndPlatform, NameTheSdk) {
    EXPECT_EQ(Version::getNativeSdkVersion(), "1.0.11");
    EXPECT_STREQ(SDK_VERSION, "1.0.11");
    EXPECT_EQ(getSDKVersion(), "1.0.11");
    EXPECT_EQ(PlatformType::getPlatform(), "iOS");
    EXPECT_EQ(getPlatformName(), "iOS");
}

// ---- service locator -------------------------------------------------------------------------

namespace {

// The locator takes its message texts from these two names: the qualified one when a type is
// already bound, the simple one when it is not bound.
class IProbeService : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName = "vornTest.foundation.IProbeService";
    static constexpr const char* kSimpleTypeName = "IProbeService";
};

// Counts the calls, so a test can tell one disposal from none or two.
class ProbeService : public IProbeService {
  public:
    void dispose() override { ++disposed; }
    int disposed = 0;
};

// A type of its own that no test binds, so a binding left by another test cannot make the lookup
// succeed.
class INeverBound : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName = "vornTest.foundation.INeverBound";
    static constexpr const char* kSimpleTypeName = "INeverBound";
};

}  // namespace

TEST(ServiceLocator, BindingTwiceKeepsTheFirstAndSaysSo) {
    auto first = std::make_shared<ProbeService>();
    auto second = std::make_shared<ProbeService>();
    testing::internal::CaptureStdout();
    EXPECT_EQ(DependencyProvider::bindInstanceAsSingle<IProbeService>(first), first);
    // The call returns the instance in force, not the one passed in. A caller has to go on with
    // the returned object, since its own may have been skipped.
    EXPECT_EQ(DependencyProvider::bindInstanceAsSingle<IProbeService>(second), first);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vornTest.foundation.IProbeService is already bound, skipping this instance.\n");
    EXPECT_EQ(DependencyProvider::getInstanceAsSingle<IProbeService>(), first);
    EXPECT_EQ(DependencyProvider::tryGetInstanceAsSingle<IProbeService>(), first);
}

TEST(ServiceLocator, LookingUpAnUnboundTypeFails) {
    EXPECT_EQ(DependencyProvider::tryGetInstanceAsSingle<INeverBound>(), nullptr);
    try {
        // This lookup throws for an unbound type, where the one above returns null.
        DependencyProvider::getInstanceAsSingle<INeverBound>();
        FAIL() << "an unbound type must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "The type INeverBound has not been bound yet, use "
                     "DependencyProvider.bindInstanceAsSingle to do so.");
    }
}

// The probe type must be unbound at the start. An earlier binding would be kept, and the unbind
// would then dispose that object and leave this service at 0.
TEST(ServiceLocator, UnbindDisposesOnceAndThenReportsTheTypeUnbound) {
    VornTest::LogCapture log;
    auto service = std::make_shared<ProbeService>();
    DependencyProvider::bindInstanceAsSingle<IProbeService>(service);
    testing::internal::CaptureStdout();
    DependencyProvider::unbindInstanceAsSingle<IProbeService>();
    EXPECT_EQ(service->disposed, 1);
    EXPECT_EQ(DependencyProvider::tryGetInstanceAsSingle<IProbeService>(), nullptr);
    // Nothing is bound any more, so this call only prints its message and the count stays at 1.
    DependencyProvider::unbindInstanceAsSingle<IProbeService>();
    EXPECT_EQ(service->disposed, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The type IProbeService is not bound as single!\n");
    EXPECT_TRUE(log.lines().empty()) << "the locator's messages go to standard output only";
}

TEST(ServiceLocator, ConcurrentBindAndLookUpSeeOneInstance) {
    auto winner = std::make_shared<ProbeService>();
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // Counted in an atomic because gtest assertions would stop only one thread's loop, while all
    // eight add to this total.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            auto mine = t == 0 ? winner : std::make_shared<ProbeService>();
            // Any thread may come first, not only the one that holds winner. Whatever instance is
            // returned here must be the one each later lookup finds.
            auto kept = DependencyProvider::bindInstanceAsSingle<IProbeService>(mine);
            for (int i = 0; i < 200; ++i)
                if (DependencyProvider::tryGetInstanceAsSingle<IProbeService>() != kept) ++mismatches;
        });
    }
    for (auto& th : threads) th.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(mismatches.load(), 0);
    // Eight threads bind and one succeeds silently, so the other seven print one line each. Two
    // successful bindings would give only six lines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7) << out;
}

// ---- settings holder -------------------------------------------------------------------------

TEST(ConfigProviderTest, WithoutSettingsLogsAnErrorAndKeepsThemAbsent) {
    VornTest::LogCapture log;
    // Needs a process where neither the settings nor the shared provider exist yet. The first call
    // creates the provider and logs the error; the second returns the same object without logging
    // again.
    auto provider = ConfigProvider::getInstance();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(ConfigProvider::getInstance(), provider) << "one shared instance";
    EXPECT_FALSE(provider->config().g.has_value());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "[Vorn>Vorn] => You must call initialiseSDKConfig before accessing ConfigProvider.shared"});

    // Info level: written in staging only, and the existing instance is not updated.
    ConfigProvider::initialiseSDKConfig({"g1", "7"});
    // The count is still 1 because the level is at error and the info line was not written.
    EXPECT_EQ(log.lines().size(), 1u);
    LoggerConstants::setLogLevel(std::string(VornConstants::STAGING_ENV));
    ConfigProvider::initialiseSDKConfig({"g2", "8"});
    EXPECT_EQ(log.lines().back(), "[Vorn>Vorn] => initialiseSDKConfig Done");
    // The shared provider took its settings when it was created, so it still has none, while the
    // static settings already hold the latest pair. Settings therefore have to be initialised
    // before the first getInstance call.
    EXPECT_FALSE(ConfigProvider::getInstance()->config().g.has_value());
    EXPECT_EQ(ConfigProvider::g(), (GlobalSettings{"g2", "8"}));
}

TEST(ConfigProviderTest, ANewProviderTakesTheSettings) {
    VornTest::LogCapture log;
    ConfigProvider::initialiseSDKConfig({"g1", "7"});
    // Built directly, not through getInstance, so it picks up the settings present at this moment.
    ConfigProvider provider;
    ASSERT_TRUE(provider.config().g.has_value());
    EXPECT_EQ(*provider.config().g, (GlobalSettings{"g1", "7"}));
    EXPECT_TRUE(log.lines().empty()) << "no error when the settings are there";

    provider.setConfig(SDKConfig{GlobalSettings{"x", "y"}});
    EXPECT_EQ(provider.config().g->gid, "x");
    EXPECT_NE(ConfigProvider::Log(), nullptr);
    EXPECT_EQ(ConfigProvider::Log(), ConfigProvider::Log());
}

TEST(ConfigProviderTest, GlobalSettingsEqualityAndText) {
    const GlobalSettings a{"g1", "7"};
    EXPECT_EQ(a, (GlobalSettings{"g1", "7"}));
    // Each unequal pair differs in one field only, which shows that both fields take part in the
    // comparison.
    EXPECT_NE(a, (GlobalSettings{"g1", "8"}));
    EXPECT_NE(a, (GlobalSettings{"g2", "7"}));
    EXPECT_EQ(a.toString(), "GlobalSettings(gid=g1, cli=7)");
}
