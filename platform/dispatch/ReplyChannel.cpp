/*
 * Delivers callbacks either inside the call that sends them or on a worker thread fed by a queue.
 * Sending reads the mode and then runs, queues or drops the callback; the worker takes queued ones
 * in order and runs each with the mutex released. One condition variable serves both the worker
 * waiting for work and callers waiting for idle.
 */
#include "dispatch/ReplyChannel.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace VornPlatform {

ReplyChannel::ReplyChannel(std::string threadName) : threadName_(std::move(threadName)) {}

ReplyChannel::~ReplyChannel() {
    // Channels live for the process; one destroyed earlier lets its worker go.
    if (worker_.joinable()) worker_.detach();
}

void ReplyChannel::setMode(ReplyMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

ReplyMode ReplyChannel::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void ReplyChannel::send(std::function<void()> reply) {
    switch (mode()) {
        case ReplyMode::AtOnce:
            reply();
            return;
        case ReplyMode::Later:
            sendLater(std::move(reply));
            return;
        case ReplyMode::Never:
            return;
    }
}

void ReplyChannel::sendLater(std::function<void()> reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    cv_.notify_all();
}

void ReplyChannel::run() {
    const std::string name = threadName_.substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(mutex_);
    workerId_ = std::this_thread::get_id();
    for (;;) {
        cv_.wait(lock, [&] { return !queue_.empty(); });
        auto reply = std::move(queue_.front());
        queue_.pop_front();
        // The queue may already be empty while the reply runs; this flag keeps waitIdle from
        // reporting idle too early.
        busy_ = true;
        lock.unlock();
        try {
            reply();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: a reply failed: %s\n", threadName_.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: a reply failed\n", threadName_.c_str());
        }
        // Releases what the reply captured before idle can be reported, and outside the mutex,
        // since destructors may run here.
        reply = nullptr;
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

// Called from inside a queued reply, this waits out the whole timeout, because busy_ stays true
// until that reply returns.
bool ReplyChannel::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return queue_.empty() && !busy_; });
}

void ReplyChannel::reset() {
    waitIdle();
    setMode(ReplyMode::AtOnce);
}

bool ReplyChannel::isWorkerThread() const {
    std::lock_guard lock(mutex_);
    return workerId_ == std::this_thread::get_id();
}

std::string currentThreadName() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return "";
    return name;
}

}  // namespace VornPlatform
