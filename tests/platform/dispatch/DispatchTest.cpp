/*
 * Exercises the main queue, the background and I/O pools and the serial executor through tasks
 * that record what they did in counters and vectors owned by the test. Queue, pools and failure
 * handler are shared by the whole process, so a test has to drain or wait for what it posted
 * before the locals its tasks refer to go away. The test body is on the main thread, so main-queue
 * tasks run when it calls runPending, runUntil, run or drain. Where tasks must be held in place,
 * they park at a gate: the test waits for enough arrivals, checks, then opens it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dispatch/Executors.h"
#include "dispatch/MainQueue.h"

using VornPlatform::Executors;
using VornPlatform::MainQueue;
using VornPlatform::SerialExecutor;

namespace {

// A gate that tasks wait at until the test opens it.
class Gate {
  public:
    // Counts the caller in before blocking, so waitForArrivals sees it. Tasks and test share one
    // condition variable, hence notify_all: notify_one could wake another held task instead of the
    // test. Once the gate is open the predicate is already true and a late caller passes straight
    // through.
    void wait() {
        std::unique_lock lock(m_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    // Until `count` tasks in all have come to the gate.
    bool waitForArrivals(int count) {
        std::unique_lock lock(m_);
        // Gives false after 20 seconds instead of hanging the test run when too few tasks arrive.
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ >= count; });
    }
    void open() {
        {
            // The flag changes under the lock; otherwise a waiter that had just found it false,
            // but was not yet asleep, could miss the notification and block for good.
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    // Never decremented: it counts all arrivals so far, not the tasks blocked at the moment.
    int waiting_ = 0;
};

}  // namespace

TEST(MainQueueTest, IsBoundToTheMainThreadAndNeverRunsAPostInline) {
    auto& main = MainQueue::shared();
    EXPECT_TRUE(main.isMainThread());
    bool otherThreadIsMain = true;
    // The join comes before the read below, which is why a plain bool is enough here.
    std::thread([&] { otherThreadIsMain = main.isMainThread(); }).join();
    EXPECT_FALSE(otherThreadIsMain);

    std::vector<int> order;
    main.post([&] {
        order.push_back(1);
        main.post([&] { order.push_back(3); });  // queued behind the current item, not run inside it
        order.push_back(2);
    });
    EXPECT_TRUE(order.empty());
    // One item was queued at the call. It pushes 1, queues the nested task and pushes 2; the
    // nested task stays behind, so queuedCount is 1 until the drain adds 3.
    EXPECT_EQ(main.runPending(), 1u) << "runs only what was queued at the call";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(main.queuedCount(), 1u);
    EXPECT_TRUE(main.drain());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueueTest, TasksPostedFromWorkersRunOnTheMainThreadInOrder) {
    auto& main = MainQueue::shared();
    // Needs no lock: the tasks that push to it are to run on the main thread, which is also the
    // one that reads it.
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread([&] {
        // The index is captured by value, because the loop variable is gone by the time the main
        // thread runs the task.
        for (int i = 0; i < 50; ++i)
            main.post([&, i] {
                allOnMain = allOnMain && main.isMainThread();
                order.push_back(i);
            });
    }).join();
    EXPECT_TRUE(main.runUntil([&] { return order.size() == 50; }));
    EXPECT_TRUE(allOnMain.load());
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(order[i], static_cast<int>(i));
}

TEST(MainQueueTest, RunServesTheQueueUntilStopped) {
    auto& main = MainQueue::shared();
    std::atomic<int> ran{0};
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) main.post([&] { ++ran; });
        // Posted last and by the same thread, so the ten increments come before it in the queue.
        // That makes the count exactly 10 when run returns.
        main.post([&] { main.stop(); });
    });
    main.run();  // returns once the stop task has run
    poster.join();
    EXPECT_EQ(ran.load(), 10);
}

TEST(ExecutorsTest, PoolTasksNeverRunInsideThePost) {
    const auto caller = std::this_thread::get_id();
    std::atomic<int> inline_{0}, ran{0};
    for (int i = 0; i < 20; ++i) {
        auto task = [&] {
            // A task run inside the post call would see the caller's own thread id.
            if (std::this_thread::get_id() == caller) ++inline_;
            ++ran;
        };
        if (i % 2)
            Executors::postBackground(task);
        else
            Executors::postIO(task);
    }
    // Must finish before the test returns, since the tasks hold references to its local counters.
    ASSERT_TRUE(Executors::waitForPools());
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(inline_.load(), 0);
    EXPECT_EQ(Executors::pendingPoolTasks(), 0);
}

TEST(ExecutorsTest, IoPoolRunsAtMostSixtyFourTasksAtOnce) {
    Gate gate;
    std::atomic<int> running{0}, peak{0}, done{0};
    constexpr int kTasks = 100;
    for (int i = 0; i < kTasks; ++i) {
        Executors::postIO([&] {
            const int now = ++running;
            int p = peak.load();
            // Raises the peak to this task's count. A failed exchange reloads p, so the loop ends
            // when this value is stored or another task has stored one at least as high.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            gate.wait();
            --running;
            ++done;
        });
    }
    // The pool fills up to its limit and no further while every task is held.
    ASSERT_TRUE(gate.waitForArrivals(Executors::kIOPoolLimit));
    // Each task raises the running count before it reaches the gate, so 64 arrivals mean at least
    // 64 running. Equality shows that none of the other 36 has started.
    EXPECT_EQ(running.load(), 64);
    gate.open();
    ASSERT_TRUE(Executors::waitForPools());
    EXPECT_EQ(done.load(), kTasks);
    // Read after all 100 tasks have ended, so it also catches a limit exceeded after the gate
    // opened.
    EXPECT_EQ(peak.load(), 64);
}

TEST(ExecutorsTest, AFailingTaskIsReportedAndTheWorkersGoOn) {
    // Failures can be reported from several worker threads at once, so the list needs a lock.
    std::mutex m;
    std::vector<std::string> reported;
    Executors::setFailureHandler([&](std::exception_ptr e) {
        // This text is kept when the thrown object is no std::exception, such as the int thrown
        // below.
        std::string text = "non-standard";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = ex.what();
        } catch (...) {
        }
        std::lock_guard lock(m);
        reported.push_back(text);
    });
    SerialExecutor serial;
    std::atomic<int> after{0};
    // More failures than the I/O pool has workers: none of them may take a worker down.
    for (int i = 0; i < 70; ++i) Executors::postIO([] { throw std::runtime_error("io"); });
    Executors::postBackground([] { throw 1; });
    serial.post([] { throw std::runtime_error("serial"); });
    MainQueue::shared().post([] { throw std::runtime_error("main"); });
    ASSERT_TRUE(MainQueue::shared().drain());
    for (int i = 0; i < 70; ++i) Executors::postIO([&] { ++after; });
    Executors::postBackground([&] { ++after; });
    serial.post([&] { ++after; });
    MainQueue::shared().post([&] { ++after; });
    ASSERT_TRUE(MainQueue::shared().drain());
    // The handler refers to the local list and mutex, so it is removed before they go out of
    // scope.
    Executors::setFailureHandler(nullptr);
    EXPECT_EQ(after.load(), 73);
    std::lock_guard lock(m);
    // 70 from the I/O pool and one each from the background pool, the serial executor and the main
    // queue. The same sum applies to the tasks that succeed.
    EXPECT_EQ(reported.size(), 73u);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "io"), 70);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "serial"), 1);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "main"), 1);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "non-standard"), 1);
}

TEST(ExecutorsTest, FailureHandlerThatFailsItselfIsContained) {
    Executors::setFailureHandler([](std::exception_ptr) { throw std::runtime_error("handler"); });
    std::atomic<bool> after{false};
    Executors::postBackground([] { throw std::runtime_error("task"); });
    ASSERT_TRUE(Executors::waitForPools());
    // Runs after a failure whose handler threw as well, which shows that the pool still works.
    Executors::postBackground([&] { after = true; });
    ASSERT_TRUE(Executors::waitForPools());
    Executors::setFailureHandler(nullptr);
    EXPECT_TRUE(after.load());
}

TEST(SerialExecutorTest, RunsTasksOneAtATimeInPostOrder) {
    for (auto pool : {SerialExecutor::Pool::Background, SerialExecutor::Pool::IO}) {
        SerialExecutor serial(pool);
        std::atomic<int> inside{0}, overlap{0};
        std::vector<int> order;  // touched only inside the executor
        std::vector<std::thread> posters;
        std::mutex postMutex;  // one poster at a time keeps a known order across threads
        int next = 0;
        for (int t = 0; t < 4; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    // Held over both taking the number and posting. Otherwise one thread could
                    // take 5, another take 6 and post first, and the expected order would not
                    // hold.
                    std::lock_guard lock(postMutex);
                    const int n = next++;
                    serial.post([&, n] {
                        // Goes up on entry and down on exit, so a value above 1 means two tasks
                        // are inside together. The yield in between gives an overlap more chance
                        // to show.
                        if (++inside > 1) ++overlap;
                        EXPECT_TRUE(serial.isCurrent());
                        order.push_back(n);
                        std::this_thread::yield();
                        --inside;
                    });
                }
            });
        }
        for (auto& p : posters) p.join();
        ASSERT_TRUE(Executors::waitForPools());
        EXPECT_EQ(overlap.load(), 0);
        ASSERT_EQ(order.size(), 400u);
        for (size_t i = 0; i < 400; ++i) ASSERT_EQ(order[i], static_cast<int>(i));
        EXPECT_FALSE(serial.isCurrent());
    }
}

TEST(SerialExecutorTest, PostAndWaitHandsBackTheResultOrTheFailure) {
    SerialExecutor serial;
    EXPECT_EQ(serial.postAndWait([] { return 41 + 1; }), 42);
    // The exception reaches the waiting caller with its own type.
    EXPECT_THROW(serial.postAndWait([]() -> int { throw std::out_of_range("x"); }), std::out_of_range);
    // From inside the executor it runs inline rather than waiting for itself.
    EXPECT_EQ(serial.postAndWait([&] { return serial.postAndWait([&] { return serial.isCurrent(); }); }),
              true);
}

// Work in flight outside the executors (a reply on its way back on a thread of its own) keeps the
// drain going until it has ended and what it posted has run; a held piece may be left.
TEST(MainQueueTest, DrainWaitsForWorkInFlightAndWhatItPosts) {
    auto& main = MainQueue::shared();
    Gate replyArrives;
    std::atomic<int> handled{0};
    // Made before the thread starts, so the count of 2 below holds however far that thread has
    // got.
    auto token = std::make_unique<Executors::WorkInFlight>();
    std::thread reply([&, work = std::move(token)]() mutable {
        replyArrives.wait();
        // Its completion hands the effect on through a pool to the main queue, then ends.
        Executors::postBackground([&] { main.post([&] { ++handled; }); });
        // Ended only after the follow-up task is posted, so there is no moment at which the drain
        // could find nothing outstanding.
        work.reset();
    });
    auto held = std::make_unique<Executors::WorkInFlight>();  // a reply that never comes
    EXPECT_EQ(Executors::workInFlight(), 2);
    // Two pieces are out and only one may be left, so this times out. Once the reply has ended,
    // the same call succeeds with the held piece still out.
    EXPECT_FALSE(main.drainHolding(1, std::chrono::milliseconds(50)));  // the first is still out
    replyArrives.open();
    ASSERT_TRUE(main.drainHolding(1));
    EXPECT_EQ(handled.load(), 1);
    EXPECT_FALSE(main.drain(std::chrono::milliseconds(20)));
    held.reset();
    EXPECT_TRUE(main.drain());
    EXPECT_EQ(Executors::workInFlight(), 0);
    reply.join();
}
