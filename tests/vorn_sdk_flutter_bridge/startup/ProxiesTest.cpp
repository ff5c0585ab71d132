// The module proxies and BridgeSpecific's forwards without routers behind them: switches,
// neutral answers and their lines, the Firebase hand-back gate, the exception forms.
#include <gtest/gtest.h>

#include <stdexcept>

#include "BridgeSpecific.h"
#include "ScopedControls.h"
#include "StartupFixture.h"

using namespace StartupTest;

namespace {

TEST_F(StartupFixture, ModulesOffGiveNeutralAnswers) {
    testing::internal::CaptureStdout();
    start(std::make_shared<VornConfiguration>(nullptr, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("VornSDK AuthProxy init: isEnabled=false, facebook=false, apple=false\n"),
              std::string::npos);
    auto m = VornBridge::modules();
    log.clear();

    EXPECT_EQ(m->experiments()->getChosenVariant("exp"), 0);
    EXPECT_EQ(m->experiments()->getExperimentsParams("exp", "key", "fallback"), "");  // not the default
    EXPECT_TRUE(m->experiments()->getExpMap().empty());
    EXPECT_FALSE(m->experiments()->doesExpExist("exp"));
    EXPECT_EQ(log.matching("[Vorn>vorn.ExperimentsProxy] => Experiment Module is not enabled").size(), 4u);

    EXPECT_EQ(m->runtimes()->getRawRuntimeString("key"), std::nullopt);
    EXPECT_EQ(log.matching("[Vorn>vorn.runtimeProxy] => Runtime Module is not enable").size(), 1u);
    EXPECT_FALSE(m->runtimes()->isRuntimeDataLoaded());  // refused before any load

    log.clear();
    const int ridCalls = app->ridCalls();
    m->track()->trackCounter("k", "p", "c", "o", "f", "g", "s", "co", "opp");
    m->track()->trackCounterNative("k", "p", "c", "o", "f", "g", "s", "co", "opp");
    EXPECT_EQ(m->track()->getLastNTrackingStr("ref"), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(app->ridCalls(), ridCalls);   // tracking off: the application is not asked
    EXPECT_EQ(app->counters().size(), 1u);  // and its own sink gets nothing from the proxy
}

TEST_F(StartupFixture, ModulesOnWithoutRoutersAnswerNeutrallyWithoutLines) {
    start(configWith(true, true, true, true));
    auto m = VornBridge::modules();
    // Switched on by the application, but no router behind the proxy for that module.
    BridgeState::setVitalsRouter(nullptr);
    log.clear();
    EXPECT_EQ(m->experiments()->getChosenVariant("exp"), 0);
    EXPECT_EQ(m->experiments()->getExperimentsParams("exp", "key", "fallback"), "");
    EXPECT_TRUE(log.matching("not enabled").empty());
    // The runtime proxy's one load finds no router: none, and it does not try again.
    EXPECT_EQ(m->runtimes()->getRawRuntimeString("key"), std::nullopt);
    EXPECT_TRUE(m->runtimes()->isRuntimeDataLoaded());
    // The counter event asks the application for "b" and "rid", then finds no router.
    m->track()->trackCounterNative("k", "p", "c", "o", "f", "g", "s", "co", "opp");
    EXPECT_EQ(app->buildNumberCalls(), 1);
    EXPECT_EQ(app->ridCalls(), 2);  // once for "rid", once for "refId"
    EXPECT_EQ(app->qvIdCalls(), 1);
}

TEST_F(StartupFixture, FirebaseHandBackFollowsTheAppleSwitchOfTheSharedRecord) {
    auto login = std::make_shared<AuthLoginMethodsConfig>(true, false);
    auto config = std::make_shared<VornConfiguration>(
        nullptr, std::make_shared<UsersConfig>(true, std::make_shared<UsersAuthConfig>(login)));
    testing::internal::CaptureStdout();
    start(config);
    auto auth = VornBridge::modules()->auth();
    auth->handleFirebaseValidation(1, AuthProxy::DataMap{{"success", "true"}});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("VornSDK AuthProxy init: isEnabled=true, facebook=true, apple=false\n"),
              std::string::npos);
    // The users switch is on, yet the Apple method is off: refused.
    EXPECT_NE(out.find("VornSDKAppleLogin AuthProxy.handleFirebaseValidation: Auth Module is not enabled\n"),
              std::string::npos);
    EXPECT_EQ(auth->loginMethodsConfig(), login);  // the application's very record
    login->setApple(true);
    testing::internal::CaptureStdout();
    auth->handleFirebaseValidation(1, AuthProxy::DataMap{{"success", "true"}});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Auth Module is not enabled"), std::string::npos);
}

TEST_F(StartupFixture, CounterEventsGoToTheAppWhileTrackingIsOff) {
    start(configWith(false, false, false, false));
    BridgeSpecific specific("g1");
    specific.trackCounter("k", "p", "c", "o", "f", "g", "s", "co", "opp");
    auto counters = app->counters();
    ASSERT_EQ(counters.size(), 2u);
    const auto& e = counters[1];
    EXPECT_EQ(e.k + e.p + e.c + e.o + e.f + e.g + e.s + e.co + e.oppId, "kpcofgscoopp");
    EXPECT_EQ(app->buildNumberCalls(), 0);  // no "cc", "b" or "rid" for the application
    // Tracking switched on later: the application's sink gets nothing more.
    VornBridge::modules()->track()->setIsModuleEnabled(true);
    specific.trackCounter("k", "p", "c", "o", "f", "g", "s", "co", "opp");
    EXPECT_EQ(app->counters().size(), 2u);
    EXPECT_EQ(app->buildNumberCalls(), 1);
    EXPECT_EQ(app->ridCalls(), 1);
}

TEST_F(StartupFixture, ForwardsReachTheAppAndDoNothingWithoutIt) {
    BridgeSpecific specific("g1");
    // Before the start-up: no application object, no proxies.
    specific.trackCounter("k", "p", "c", "o", "f", "g", "s", "co", "opp");
    specific.analyticsLogException(nullptr);
    specific.appleFirebaseAuthentication("id", "nonce");
    EXPECT_EQ(specific.getBuildNumber(), "");
    EXPECT_EQ(specific.getFlutterGameShortName(), "");
    EXPECT_TRUE(app->calls().empty());

    start(configWith(false, false, false, false));
    app->setBuildNumber("4711");
    app->setGameShortName("short");
    EXPECT_EQ(specific.getBuildNumber(), "4711");
    EXPECT_EQ(specific.getFlutterGameShortName(), "short");
    specific.analyticsLogEvent("ev", std::nullopt);
    specific.analyticsLogEvent("ev2", std::map<std::string, std::string>{{"a", "b"}});
    auto events = app->analyticsEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].params.has_value());  // none stays none
    EXPECT_EQ(events[1].params->at("a"), "b");
    app->setFirebaseDelivery(VornTest::RecordingGameSpecific::Delivery::Never);
    specific.appleFirebaseAuthentication("id", "nonce");
    ASSERT_EQ(app->firebaseCalls().size(), 1u);
    EXPECT_EQ(app->firebaseCalls()[0], std::make_pair(std::string("id"), std::string("nonce")));
}

TEST_F(StartupFixture, ExceptionsReachTheAppAsPlatformErrors) {
    start(configWith(false, false, false, false));
    BridgeSpecific specific("g1");
    specific.analyticsLogException(
        std::make_exception_ptr(VornPlatform::PlatformError("my.domain", 7, "mine")));
    specific.analyticsLogException(std::make_exception_ptr(std::runtime_error("boom")));
    specific.analyticsLogException(nullptr);
    auto ex = app->exceptions();
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_EQ(ex[0].domain, "my.domain");  // unchanged
    EXPECT_EQ(ex[0].code, 7);
    EXPECT_EQ(ex[0].description, "mine");
    EXPECT_EQ(ex[1].domain, "co.quorvale.vorn_sdk_core");
    EXPECT_EQ(ex[1].code, -999);
    EXPECT_EQ(ex[1].description, "Optional(std::runtime_error: boom)");
    EXPECT_EQ(ex[2].code, -999);
    EXPECT_EQ(ex[2].description, "nil");
}

TEST_F(StartupFixture, CounterEventsBecomeTrackingEntriesWhileTrackingIsOn) {
    VornTest::ScopedClock clock(1'700'000'123'456);
    start(configWith(true, false, false, false));
    app->setRid("rid-9");
    BridgeSpecific specific("g1");
    specific.trackCounter("allocate", "p", "c", "o", "f", "g", "s", "co", "opp");
    VornBridge::modules()->track()->trackCounterNative("", "p2", "c", "o", "f", "g", "s", "co", "opp");
    EXPECT_EQ(app->counters().size(), 1u);  // only the start-up event reached the application
    VornBridge::save();
    VornTest::drainAll();
    const std::string last = VornBridge::modules()->track()->getLastNTrackingStr("rid-9");
    EXPECT_NE(last.find("allocate"), std::string::npos) << last;
    EXPECT_NE(last.find("1700000123"), std::string::npos) << last;  // "cc" in whole seconds
    EXPECT_EQ(app->ridCalls(), 3);  // "rid" of both, "refId" of the immediate one
}

}  // namespace
