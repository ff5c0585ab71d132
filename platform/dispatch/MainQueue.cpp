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
        std::lock_guard lock(mutex_);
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

bool MainQueue::runOne(std::unique_lock<std::mutex>& lock) {
    if (tasks_.empty()) return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    Executors::runGuarded(task);
    lock.lock();
    return true;
}

size_t MainQueue::runPending() {
    std::unique_lock lock(mutex_);
    size_t budget = tasks_.size();
    size_t ran = 0;
    while (ran < budget && runOne(lock)) ++ran;
    return ran;
}

void MainQueue::run() {
    std::unique_lock lock(mutex_);
    stopRequested_ = false;
    while (!stopRequested_) {
        if (!runOne(lock)) cv_.wait(lock, [this] { return stopRequested_ || !tasks_.empty(); });
    }
}

void MainQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    cv_.notify_all();
}

size_t MainQueue::queuedCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !tasks_.empty(); });
    }
}

bool MainQueue::drain(std::chrono::milliseconds timeout) {
    // Idle means: nothing queued here and nothing queued or running on the pools, seen twice in a
    // row, since a pool task may post to the main queue just as it finishes.
    int quietRounds = 0;
    return runUntil(
        [&] {
            bool quiet = queuedCount() == 0 && Executors::pendingPoolTasks() == 0;
            quietRounds = quiet ? quietRounds + 1 : 0;
            return quietRounds >= 2;
        },
        timeout);
}

}  // namespace VornPlatform
