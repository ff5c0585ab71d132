#include "dispatch/MainQueue.h"

#include "dispatch/Executors.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

namespace {
// Touch the queue during static initialisation so that it binds to the thread that loads the
// process, not to whichever thread happens to use it first.
const bool gBoundAtLoad = (MainQueue::shared(), true);
}  // namespace

MainQueue& MainQueue::shared() {
    static NoDestructor<MainQueue> queue;
    return *queue;
}

MainQueue::MainQueue() : owner_(std::this_thread::get_id()) {
    (void)gBoundAtLoad;
}

void MainQueue::post(std::function<void()> task) {
    {
        MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

bool MainQueue::isMainThread() const {
    return owner_.load() == std::this_thread::get_id();
}

void MainQueue::bindToCurrentThread() {
    owner_.store(std::this_thread::get_id());
}

bool MainQueue::runOne() {
    if (tasks_.empty()) return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    mutex_.unlock();
    Executors::runGuarded(task);
    mutex_.lock();
    return true;
}

size_t MainQueue::runPending() {
    MutexLock lock(mutex_);
    size_t budget = tasks_.size();
    size_t ran = 0;
    while (ran < budget && runOne()) ++ran;
    return ran;
}

void MainQueue::run() {
    MutexLock lock(mutex_);
    stopRequested_ = false;
    while (!stopRequested_) {
        if (!runOne())
            cv_.wait(mutex_, [this] {
                mutex_.assertHeld();  // the wait holds it while it asks
                return stopRequested_ || !tasks_.empty();
            });
    }
}

void MainQueue::stop() {
    {
        MutexLock lock(mutex_);
        stopRequested_ = true;
    }
    cv_.notify_all();
}

size_t MainQueue::queuedCount() const {
    MutexLock lock(mutex_);
    return tasks_.size();
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        MutexLock lock(mutex_);
        cv_.wait_for(mutex_, std::chrono::milliseconds(2), [this] {
            mutex_.assertHeld();  // the wait holds it while it asks
            return !tasks_.empty();
        });
    }
}

bool MainQueue::drain(std::chrono::milliseconds timeout) {
    return drainHolding(0, timeout);
}

bool MainQueue::drainHolding(long held, std::chrono::milliseconds timeout) {
    // Idle means: no work in flight (beyond the held), nothing queued or running on the pools and
    // nothing queued here, seen twice in a row. Work moves from the first towards the last (a
    // completion posts to a pool or here before its token ends, a pool task posts here before it
    // finishes), so they are read in that order: what leaves one is seen in the next.
    int quietRounds = 0;
    return runUntil(
        [&] {
            const bool quiet =
                Executors::workInFlight() <= held && Executors::pendingPoolTasks() == 0 && queuedCount() == 0;
            quietRounds = quiet ? quietRounds + 1 : 0;
            return quietRounds >= 2;
        },
        timeout);
}

}  // namespace VornPlatform
