/*
 * Checks where and when blocks given to CoRoutineHelper run, and what becomes of one that throws.
 * The tests launch blocks that record what happened, then call VornTest::drainAll() before they
 * look at the record, since until then a block may still be waiting or running. The blocks refer
 * to local variables of the test, so that call must also come before those go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "SdkTest.h"
#include "core/utils/CoRoutineHelper.h"
#include "dispatch/MainQueue.h"

using VornCore::CoRoutineHelper;
using VornPlatform::MainQueue;

namespace {
class TaskLaunch : public VornTest::SdkTest {};
}  // namespace

TEST_F(TaskLaunch, MainLauncherOnTheMainThreadRunsTheBlockLater) {
    ASSERT_TRUE(MainQueue::shared().isMainThread());
    std::vector<std::string> order;
    CoRoutineHelper::runInCoRoutineMain([&] { order.push_back("block"); });
    order.push_back("returned");
    // Looked at before the drain: a block run inside the call would have put "block" first.
    EXPECT_EQ(order, std::vector<std::string>{"returned"});
    VornTest::drainAll();
    EXPECT_EQ(order, (std::vector<std::string>{"returned", "block"}));
}

TEST_F(TaskLaunch, PoolLaunchersRunOnWorkerThreads) {
    const auto mainId = std::this_thread::get_id();
    std::mutex m;
    std::vector<std::pair<std::string, bool>> ran;  // launcher, ran on the main thread
    auto record = [&](std::string name) {
        // The name is copied into the block because the parameter is gone by the time the block
        // runs; the rest is held by reference.
        return [&, name] {
            // The two pool blocks may append at the same moment, and a vector does not allow that
            // unguarded.
            std::lock_guard lock(m);
            ran.emplace_back(name, std::this_thread::get_id() == mainId);
        };
    };
    CoRoutineHelper::runInCoRoutine(record("background"));
    CoRoutineHelper::runInCoRoutineIO(record("io"));
    CoRoutineHelper::runInCoRoutineMain(record("main"));
    VornTest::drainAll();
    // The finishing order across threads is not fixed, so the names are sorted before they are
    // compared.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, bool>>{
                       {"background", false}, {"io", false}, {"main", true}}));
}

TEST_F(TaskLaunch, AFailingBlockIsLoggedAndEndsOnlyItsOwnTask) {
    std::atomic<int> after{0};
    CoRoutineHelper::runInCoRoutine([] { throw std::runtime_error("boom"); });
    // An int has no what() text, so this failure is expected as "unknown failure".
    CoRoutineHelper::runInCoRoutineIO([] { throw 7; });
    CoRoutineHelper::runInCoRoutineMain([] { throw std::logic_error("main boom"); });
    VornTest::drainAll();
    for (int i = 0; i < 3; ++i) {
        CoRoutineHelper::runInCoRoutine([&] { ++after; });
        CoRoutineHelper::runInCoRoutineIO([&] { ++after; });
        CoRoutineHelper::runInCoRoutineMain([&] { ++after; });
    }
    VornTest::drainAll();
    // 3 rounds of 3 launchers give 9; a launcher that stopped working after its failed block would
    // leave the count short.
    EXPECT_EQ(after.load(), 9);
    auto lines = log.matching("Task failed");
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"[Vorn>vorn] => Task failed: std::logic_error: main boom",
                                               "[Vorn>vorn] => Task failed: std::runtime_error: boom",
                                               "[Vorn>vorn] => Task failed: unknown failure"}));
}
