#include "dispatch/Executors.h"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "dispatch/MainQueue.h"
#include "foundation/NoDestructor.h"
#include "sync/ThreadAnnotations.h"

namespace VornPlatform {
namespace {

// The state every task wrapper touches lives for the process and is never destroyed (like the
// pools below): a worker may still be finishing a task's bookkeeping while the process exits and
// runs its static destructors.
struct WrapperState {
    Mutex handlerMutex;
    std::function<void(std::exception_ptr)> handler VORN_GUARDED_BY(handlerMutex);

    // Tasks queued or running on the pools; waitForPools() sleeps on idleCv.
    std::atomic<long> pending{0};
    Mutex idleMutex;
    std::condition_variable_any idleCv;

    // Live Executors::WorkInFlight tokens.
    std::atomic<long> inFlight{0};
};
WrapperState& wrapper() {
    static NoDestructor<WrapperState> state;
    return *state;
}

void taskStarted() {
    wrapper().pending.fetch_add(1, std::memory_order_acq_rel);
}
void taskFinished() {
    auto& w = wrapper();
    if (w.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        MutexLock lock(w.idleMutex);
        w.idleCv.notify_all();
    }
}

// The pools live for the process and are never destroyed, so that tasks still running while the
// process exits never meet a torn-down pool.
asio::thread_pool& backgroundPool() {
    static NoDestructor<asio::thread_pool> pool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}
asio::thread_pool& ioPool() {
    static NoDestructor<asio::thread_pool> pool(static_cast<std::size_t>(Executors::kIOPoolLimit));
    return *pool;
}

// Without a handler: one line on standard error naming the failure.
void defaultFailureReport(std::exception_ptr failure) {
    std::string line = "vornPlatform: a task failed";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        line += std::string(": ") + e.what();
    } catch (...) {
        // Not a standard exception: there is no text to add, the line names the failure alone.
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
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
            auto& w = wrapper();
            MutexLock lock(w.handlerMutex);
            handler = w.handler;
        }
        try {
            if (handler) {
                handler(std::current_exception());
            } else {
                defaultFailureReport(std::current_exception());
            }
        } catch (...) {
            std::fputs("vornPlatform: the task failure handler failed\n", stderr);
        }
    }
}

void Executors::postBackground(Task task) {
    postCounted(backgroundPool().get_executor(), std::move(task));
}
void Executors::postIO(Task task) {
    postCounted(ioPool().get_executor(), std::move(task));
}
void Executors::postMain(Task task) {
    MainQueue::shared().post(std::move(task));
}

void Executors::setFailureHandler(std::function<void(std::exception_ptr)> handler) {
    auto& w = wrapper();
    MutexLock lock(w.handlerMutex);
    w.handler = std::move(handler);
}

long Executors::pendingPoolTasks() {
    return wrapper().pending.load(std::memory_order_acquire);
}

Executors::WorkInFlight::WorkInFlight() noexcept {
    wrapper().inFlight.fetch_add(1, std::memory_order_acq_rel);
}

Executors::WorkInFlight::~WorkInFlight() {
    wrapper().inFlight.fetch_sub(1, std::memory_order_acq_rel);
}

long Executors::workInFlight() {
    return wrapper().inFlight.load(std::memory_order_acquire);
}

bool Executors::waitForPools(std::chrono::milliseconds timeout) {
    auto& w = wrapper();
    MutexLock lock(w.idleMutex);
    return w.idleCv.wait_for(w.idleMutex, timeout,
                             [&] { return w.pending.load(std::memory_order_acquire) == 0; });
}

struct SerialExecutor::Impl {
    explicit Impl(Pool pool)
        : own(pool == Pool::OwnThread ? std::make_unique<asio::thread_pool>(1) : nullptr),
          strand(asio::make_strand(poolOf(pool).get_executor())) {}
    // The pool the tasks run on (`own` is set first).
    asio::thread_pool& poolOf(Pool pool) {
        if (own) return *own;
        return pool == Pool::IO ? ioPool() : backgroundPool();
    }
    std::unique_ptr<asio::thread_pool> own;  // the one thread of an OwnThread executor
    asio::strand<asio::thread_pool::executor_type> strand;
};

SerialExecutor::SerialExecutor(Pool pool) : impl_(std::make_unique<Impl>(pool)) {}

SerialExecutor::~SerialExecutor() = default;

void SerialExecutor::post(Task task) {
    postCounted(impl_->strand, std::move(task));
}

bool SerialExecutor::isCurrent() const {
    return impl_->strand.running_in_this_thread();
}

}  // namespace VornPlatform
