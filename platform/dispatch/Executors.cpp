#include "dispatch/Executors.h"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "dispatch/MainQueue.h"

namespace VornPlatform {
namespace {

std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}
std::function<void(std::exception_ptr)>& handlerSlot() {
    static std::function<void(std::exception_ptr)> h;
    return h;
}

// Tasks queued or running on the pools; waitForPools() sleeps on this.
std::atomic<long> gPending{0};
std::mutex gIdleMutex;
std::condition_variable gIdleCv;

void taskStarted() { gPending.fetch_add(1, std::memory_order_acq_rel); }
void taskFinished() {
    if (gPending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard lock(gIdleMutex);
        gIdleCv.notify_all();
    }
}

// The pools live for the process and are never destroyed, so that tasks still running while the
// process exits never meet a torn-down pool.
asio::thread_pool& backgroundPool() {
    static auto* pool = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}
asio::thread_pool& ioPool() {
    static auto* pool = new asio::thread_pool(Executors::kIOPoolLimit);
    return *pool;
}

template <class Executor>
void postCounted(const Executor& ex, Task task) {
    taskStarted();
    asio::post(ex, [t = std::move(task)]() {
        Executors::runGuarded(t);
        taskFinished();
    });
}

}  // namespace

void Executors::runGuarded(const Task& task) noexcept {
    try {
        if (task) task();
    } catch (...) {
        std::function<void(std::exception_ptr)> handler;
        {
            std::lock_guard lock(handlerMutex());
            handler = handlerSlot();
        }
        try {
            if (handler) {
                handler(std::current_exception());
            } else {
                std::fputs("vornPlatform: a task failed\n", stderr);
            }
        } catch (...) {
            std::fputs("vornPlatform: the task failure handler failed\n", stderr);
        }
    }
}

void Executors::postBackground(Task task) { postCounted(backgroundPool().get_executor(), std::move(task)); }
void Executors::postIO(Task task) { postCounted(ioPool().get_executor(), std::move(task)); }
void Executors::postMain(Task task) { MainQueue::shared().post(std::move(task)); }

void Executors::setFailureHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard lock(handlerMutex());
    handlerSlot() = std::move(handler);
}

long Executors::pendingPoolTasks() { return gPending.load(std::memory_order_acquire); }

bool Executors::waitForPools(std::chrono::milliseconds timeout) {
    std::unique_lock lock(gIdleMutex);
    return gIdleCv.wait_for(lock, timeout, [] { return gPending.load(std::memory_order_acquire) == 0; });
}

struct SerialExecutor::Impl {
    explicit Impl(asio::thread_pool& pool) : strand(asio::make_strand(pool.get_executor())) {}
    asio::strand<asio::thread_pool::executor_type> strand;
};

SerialExecutor::SerialExecutor(Pool pool)
    : impl_(std::make_unique<Impl>(pool == Pool::IO ? ioPool() : backgroundPool())) {}

SerialExecutor::~SerialExecutor() = default;

void SerialExecutor::post(Task task) { postCounted(impl_->strand, std::move(task)); }

bool SerialExecutor::isCurrent() const { return impl_->strand.running_in_this_thread(); }

}  // namespace VornPlatform
