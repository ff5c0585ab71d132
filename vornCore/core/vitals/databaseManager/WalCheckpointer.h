#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <thread>

#include "core/utils/ThreadAnnotations.h"

namespace VornCore {

// Checkpoints one database file's write-ahead log on a thread of its own, so that the thread that
// commits never waits for a checkpoint. A checkpoint copies the log's pages into the file and
// syncs both, which takes milliseconds once the log holds some megabytes; SQLite's automatic
// checkpoint would run it inside the commit that crossed the size, holding up the next statement.
//
// Each checkpoint is passive (it neither waits for nor blocks readers and the writer) and runs on
// a connection opened for it and closed after it, with synchronous=NORMAL, so the file is synced
// before the log is reused. The thread starts at the first request and ends with the object.
class WalCheckpointer {
  public:
    explicit WalCheckpointer(std::string path);
    // Waits for a checkpoint in progress; none starts after.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Asks for a checkpoint and returns at once; requests made before it starts are one.
    void request();
    // Waits for a checkpoint in progress and holds further ones back until resume(): the file is
    // about to be closed, moved or replaced. Pauses nest.
    void pause();
    void resume();
    // Checkpoints run to their end (whatever SQLite answered).
    uint64_t completed() const noexcept { return completed_.load(std::memory_order_acquire); }
    // Whether no checkpoint is asked for or in progress.
    bool idle();

  private:
    void run();
    // One passive checkpoint on a connection of its own; a file that cannot be opened (moved
    // away, not made yet) is left alone.
    void checkpointOnce() const noexcept;

    const std::string path_;
    Mutex mutex_;
    std::condition_variable_any wake_;
    bool requested_ VORN_GUARDED_BY(mutex_) = false;
    bool running_ VORN_GUARDED_BY(mutex_) = false;
    bool stopping_ VORN_GUARDED_BY(mutex_) = false;
    int paused_ VORN_GUARDED_BY(mutex_) = 0;
    std::thread thread_ VORN_GUARDED_BY(mutex_);
    std::atomic<uint64_t> completed_{0};
};

}  // namespace VornCore
