/*
 * Checks what the two threading-rule macros do when their rule is broken, in both modes. In Abort
 * mode the process ends with a message that names the function and the rule; in Report mode the
 * break is logged and told to the bridge, and the caller goes on. Small functions wrap the macros
 * so that the message has a known name to show. The fatal cases run in a child process through
 * EXPECT_DEATH, so the test program itself survives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "ScopedControls.h"
#include "SdkTest.h"
#include "core/compliance/CompliancePlugin.h"
#include "core/user/auth/FacebookLoginManager.h"
#include "core/utils/ThreadRules.h"
#include "core/vitals/runtimeHandler/RuntimeManager.h"
#include "dispatch/Executors.h"

namespace {

void mainThreadOnly() {
    VORN_ASSERT_MAIN_THREAD();
}

// Counts the calls that got past their check. A plain int is enough because the other thread is
// joined before this one touches it again.
int gRan = 0;

void countingMainThreadOnly() {
    VORN_ASSERT_MAIN_THREAD();
    // Comes after the check, so it counts only when the check lets the caller go on.
    ++gRan;
}

void countingOnExecutor(const VornPlatform::SerialExecutor& executor) {
    VORN_ASSERT_ON(executor);
    ++gRan;
}

}  // namespace

TEST(ThreadRulesDeathTest, AMainThreadMemberCalledFromAnotherThreadStopsTheProcess) {
    // This style starts the test program afresh for the child, where a bare fork would copy just
    // the calling thread. The child runs this test from its beginning, so the mode set below holds
    // there as well. It must be set before EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VornTest::ScopedThreadRuleMode mode(VornCore::ThreadRuleMode::Abort);
    mainThreadOnly();  // the test's thread is the main thread
    // The text is a regular expression matched against the child's error output; the .* parts
    // allow for whatever surrounds the function name in the message.
    EXPECT_DEATH(
        {
            std::thread other(mainThreadOnly);
            other.join();
        },
        "threading rule broken: .*mainThreadOnly.* must run on the main thread");
}

TEST(ThreadRulesDeathTest, ExecutorOnlyWorkOutsideItsExecutorStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VornTest::ScopedThreadRuleMode mode(VornCore::ThreadRuleMode::Abort);
    VornPlatform::SerialExecutor executor;
    EXPECT_DEATH(VORN_ASSERT_ON(executor), "must run on executor");
}

using ThreadRulesReportTest = VornTest::SdkTest;

TEST_F(ThreadRulesReportTest, InReportModeEachBrokenCallSiteIsLoggedAndReportedOnceAndTheCallerGoesOn) {
    VornTest::ScopedThreadRuleMode mode(VornCore::ThreadRuleMode::Report);
    startCore();
    VornPlatform::SerialExecutor executor;
    // Global, so it is set back in case an earlier run in this process has counted.
    gRan = 0;
    // Five broken calls come from two places in the code: 3 from the main-thread check and 2 from
    // the executor check.
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) countingMainThreadOnly();
        for (int i = 0; i < 2; ++i) countingOnExecutor(executor);
    });
    other.join();
    countingMainThreadOnly();  // kept: the rule holds here, so nothing is written

    // 3 + 2 from the other thread and 1 from this one.
    EXPECT_EQ(gRan, 6);  // every call ran to its end
    EXPECT_EQ(log.matching("[Vorn>vorn.threads] => threading rule broken: ").size(), 2u);
    const auto reports = bridge->exceptions();
    // Stops the test on a wrong count, because the entries are indexed below. Their order is
    // fixed, as one thread makes the broken calls one after another.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("countingMainThreadOnly"), std::string::npos);
    EXPECT_NE(reports[0].find("must run on the main thread"), std::string::npos);
    EXPECT_NE(reports[1].find("countingOnExecutor"), std::string::npos);
    EXPECT_NE(reports[1].find("must run on executor"), std::string::npos);
}

// The host-facing members of the modules that are main thread only stop the process, naming
// themselves, when another thread calls them.
TEST(ThreadRulesDeathTest, MainThreadMembersOfTheModulesStopTheProcessElsewhere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VornTest::ScopedThreadRuleMode mode(VornCore::ThreadRuleMode::Abort);
    using namespace VornCore;
    // The member name serves as the label of a failing case and as part of the expected message.
    // The call also builds its object on the other thread, so the name in the message shows that
    // it was the member, not the construction, that stopped the process.
    struct Case {
        const char* member;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"RuntimeManager::fetchNewRuntimeFile", [] { RuntimeManager().fetchNewRuntimeFile(0); }},
        {"RuntimeManager::retryLoadRuntimeOnBridge", [] { RuntimeManager().retryLoadRuntimeOnBridge(); }},
        {"CompliancePlugin::init", [] { CompliancePlugin::create()->init("settings", ""); }},
        {"CompliancePlugin::initialiseCMP", [] { CompliancePlugin::create()->initialiseCMP(); }},
        {"CompliancePlugin::getTCStringInCallback",
         [] { CompliancePlugin::create()->getTCStringInCallback(); }},
        {"FacebookLoginManager::login", [] { FacebookLoginManager(nullptr).login("email"); }},
        {"FacebookLoginManager::isLoggedIn", [] { (void)FacebookLoginManager(nullptr).isLoggedIn(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_DEATH(
            {
                std::thread other(c.call);
                other.join();
            },
            std::string("threading rule broken: .*") + c.member + ".* must run on the main thread");
    }
}
