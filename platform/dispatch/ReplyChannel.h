#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace VornPlatform {

// How a vendor stand-in answers a call that the real component answers asynchronously.
enum class ReplyMode {
    AtOnce,  // inside the call, on the caller's thread
    Later,   // after the call has returned, on the stand-in's named worker thread
    Never,   // not at all
};

// The answering side of a vendor stand-in: sends each reply as the mode says. The worker thread
// carries the channel's name (as the system shows it, at most 15 characters), is started on first
// use and runs replies one at a time in the order they were sent. Any thread.
class ReplyChannel {
  public:
    explicit ReplyChannel(std::string threadName);
    ~ReplyChannel();
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;

    void setMode(ReplyMode mode);
    ReplyMode mode() const;

    // Runs `reply` now, posts it to the worker, or drops it, as the mode says.
    void send(std::function<void()> reply);
    // Posts `reply` to the worker whatever the mode.
    void sendLater(std::function<void()> reply);

    // Blocks until the worker has run everything posted (or `timeout` passed); true when idle.
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Test control: waits for the worker, then back to AtOnce.
    void reset();

    const std::string& threadName() const { return threadName_; }
    // True on the worker thread.
    bool isWorkerThread() const;

  private:
    void run();

    const std::string threadName_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    bool busy_ = false;                        // guarded by mutex_
    ReplyMode mode_ = ReplyMode::AtOnce;       // guarded by mutex_
    std::thread worker_;                       // started under mutex_, lives for the process
    std::thread::id workerId_;                 // guarded by mutex_
};

// The name the system shows for the calling thread ("" when it has none).
std::string currentThreadName();

}  // namespace VornPlatform
