#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "foundation/NoDestructor.h"
#include "sync/ThreadAnnotations.h"

namespace VornPlatform {

// The main thread's serial queue. Bound to one thread: by default the thread that loaded the
// process (static initialisation), or the thread that calls bindToCurrentThread(). Posting never
// runs the task inline, even on the main thread. The host runs the queue with run()/runPending();
// tests drain it with drain().
class MainQueue {
  public:
    static MainQueue& shared();

    void post(std::function<void()> task);
    bool isMainThread() const;
    void bindToCurrentThread();

    // Runs the tasks queued at the moment of the call (and none queued by them). Main thread only.
    // Returns how many ran.
    size_t runPending();

    // Runs tasks as they come until stop() is called. Main thread only.
    void run();
    void stop();

    // Test control, main thread only: runs the main queue and waits for the pools and for the work
    // in flight outside them (Executors::workInFlight(): exchanges under way and completions still
    // running) until all are idle, or until `timeout`. Returns true when everything went idle.
    bool drain(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // As drain(), but idle leaves up to `held` pieces of work in flight: exchanges that a test
    // holds on purpose (a server that has not answered yet).
    bool drainHolding(long held, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Test control, main thread only: keeps running the main queue until `done` answers true or
    // `timeout` passes. Returns the last answer of `done`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

    size_t queuedCount() const;

  private:
    friend class NoDestructor<MainQueue>;  // shared() holds the one instance
    MainQueue();
    // Runs the first queued task, if any, with mutex_ released while it runs.
    bool runOne() VORN_REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<std::function<void()>> tasks_ VORN_GUARDED_BY(mutex_);
    std::atomic<std::thread::id> owner_;
    bool stopRequested_ VORN_GUARDED_BY(mutex_) = false;
};

}  // namespace VornPlatform
