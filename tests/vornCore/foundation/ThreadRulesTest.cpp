#include <gtest/gtest.h>

#include <thread>

#include "core/utils/ThreadRules.h"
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
