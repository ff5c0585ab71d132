/*
 * Runs requested log checkpoints on one worker thread, steered by flags under a single mutex. A
 * request sets a flag and wakes the worker, which clears it, marks itself running, checkpoints
 * without the lock and then reports back. Callers that close or move the file bracket that work
 * with pause() and resume().
 */
#include "core/vitals/databaseManager/WalCheckpointer.h"

#include <pthread.h>
#include <sqlite3.h>

#include <utility>

#include "core/vitals/databaseManager/SqlDriver.h"

namespace VornCore {

WalCheckpointer::WalCheckpointer(std::string path) : path_(std::move(path)) {}

WalCheckpointer::~WalCheckpointer() {
    std::thread thread;
    {
        MutexLock lock(mutex_);
        stopping_ = true;
        // The handle is moved out so that the join happens unlocked; the worker needs the mutex to
        // finish, and joining under it would deadlock.
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

void WalCheckpointer::request() {
    {
        MutexLock lock(mutex_);
        if (stopping_ || requested_) return;
        requested_ = true;
        if (!thread_.joinable()) {
            // No wake-up is needed here: the new thread tests the flags before it first sleeps.
            thread_ = std::thread([this] { run(); });
            return;
        }
    }
    wake_.notify_all();
}

void WalCheckpointer::pause() {
    MutexLock lock(mutex_);
    // Counted before the wait, so the worker cannot begin another checkpoint in between.
    ++paused_;
    wake_.wait(mutex_, [this] {
        mutex_.assertHeld();  // the wait holds it while it asks
        return !running_;
    });
}

void WalCheckpointer::resume() {
    {
        MutexLock lock(mutex_);
        if (paused_ > 0) --paused_;
    }
    wake_.notify_all();
}

bool WalCheckpointer::idle() {
    MutexLock lock(mutex_);
    return !requested_ && !running_;
}

void WalCheckpointer::run() {
    pthread_setname_np(pthread_self(), "vorn.checkpoint");
    while (true) {
        {
            MutexLock lock(mutex_);
            wake_.wait(mutex_, [this] {
                mutex_.assertHeld();  // the wait holds it while it asks
                return stopping_ || (requested_ && paused_ == 0);
            });
            if (stopping_) return;
            // Cleared before the work, so a request arriving during this checkpoint earns another.
            requested_ = false;
            running_ = true;
        }
        checkpointOnce();
        completed_.fetch_add(1, std::memory_order_acq_rel);
        {
            MutexLock lock(mutex_);
            running_ = false;
        }
        wake_.notify_all();
    }
}

void WalCheckpointer::checkpointOnce() const noexcept {
    sqlite3* db = nullptr;
    // Never SQLITE_OPEN_CREATE: a file that is gone is not made again here.
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, SqlDriver::kSynchronousPragma, nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

}  // namespace VornCore
