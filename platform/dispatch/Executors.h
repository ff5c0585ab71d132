#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace VornPlatform {

using Task = std::function<void()>;

// The task executors of the platform: the background pool (one worker per core), the I/O pool
// (at most 64 tasks run at once) and the main queue (MainQueue.h). A task never runs inside the
// call that posts it. Every task body is wrapped: a failure that escapes it is handed to the
// failure handler and the worker goes on with the next task.
class Executors {
  public:
    static void postBackground(Task task);
    static void postIO(Task task);
    static void postMain(Task task);

    // Receives every failure that escapes a task body, on the thread that ran it. Default:
    // one line on standard error. The core installs its logger here.
    static void setFailureHandler(std::function<void(std::exception_ptr)> handler);

    // Runs `task` with the failure wrapping that every executor applies.
    static void runGuarded(const Task& task) noexcept;

    // Number of tasks queued or running on the two pools and on every serial executor.
    static long pendingPoolTasks();

    // Work of the system's own that runs outside the executors, on a thread of a library's own:
    // an HTTP exchange from the moment it is handed over until its completion has returned. A
    // token counts as one piece of such work from its construction to its destruction, so that
    // the test controls (MainQueue::drain) can wait for it as for a task.
    class WorkInFlight {
      public:
        WorkInFlight() noexcept;
        ~WorkInFlight();
        WorkInFlight(const WorkInFlight&) = delete;
        WorkInFlight& operator=(const WorkInFlight&) = delete;
    };
    // Number of WorkInFlight tokens alive.
    static long workInFlight();

    // Test control: blocks until the pools and serial executors are idle or `timeout` passes.
    // Does not run the main queue (see MainQueue::drain). Returns true when idle.
    static bool waitForPools(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    static constexpr int kIOPoolLimit = 64;
};

// A one-task-at-a-time view of a pool: tasks run in the order they were posted (first in, first
// out), never two at once, on the pool's worker threads or on a thread of the executor's own.
class SerialExecutor {
  public:
    // Where the tasks run: on the background or the I/O pool, one at a time, or on a thread of
    // the executor's own (OwnThread), for an executor busy in long stretches, whose tasks then run
    // warm on one core instead of moving across the pool's threads.
    enum class Pool { Background, IO, OwnThread };
    explicit SerialExecutor(Pool pool = Pool::Background);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(Task task);

    // True when called from inside a task of this executor.
    bool isCurrent() const;

    // Posts `fn` and blocks the caller until it has run, handing back its result (or its
    // failure). Must not be called from inside this executor (it would wait for itself); it then
    // runs `fn` inline instead.
    template <class F>
    auto postAndWait(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (isCurrent()) return fn();
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        post([promise, f = std::forward<F>(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    f();
                    promise->set_value();
                } else {
                    promise->set_value(f());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future.get();
    }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace VornPlatform
