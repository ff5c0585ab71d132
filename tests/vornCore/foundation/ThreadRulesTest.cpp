#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "core/compliance/CompliancePlugin.h"
#include "core/user/auth/FacebookLoginManager.h"
#include "core/utils/ThreadRules.h"
#include "core/vitals/runtimeHandler/RuntimeManager.h"
#include "dispatch/Executors.h"

namespace {

void mainThreadOnly() {
    VORN_ASSERT_MAIN_THREAD();
}

}  // namespace

TEST(ThreadRulesDeathTest, AMainThreadMemberCalledFromAnotherThreadStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mainThreadOnly();  // the test's thread is the main thread
    EXPECT_DEATH(
        {
            std::thread other(mainThreadOnly);
            other.join();
        },
        "threading rule broken: .*mainThreadOnly.* must run on the main thread");
}

TEST(ThreadRulesDeathTest, ExecutorOnlyWorkOutsideItsExecutorStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VornPlatform::SerialExecutor executor;
    EXPECT_DEATH(VORN_ASSERT_ON(executor), "must run on executor");
}

// The host-facing members of the modules that are main thread only stop the process, naming
// themselves, when another thread calls them.
TEST(ThreadRulesDeathTest, MainThreadMembersOfTheModulesStopTheProcessElsewhere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace VornCore;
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
