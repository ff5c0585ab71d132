/*
 * Delays file writes with one mutex and condition variable: each write counts itself, waits while
 * the gate is closed, then runs the base class's write.
 */
#include "GatedFileManager.h"

namespace VornTest {

std::exception_ptr GatedFileManager::writeFileAsString(const std::string& fileName,
                                                       const std::string& data) noexcept {
    {
        std::unique_lock lock(mutex_);
        ++started_;
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !closed_; });
        --waiting_;
    }
    // The lock is released by now, so writes let through together do not queue behind one another
    // here.
    return FileManager::writeFileAsString(fileName, data);
}

void GatedFileManager::closeGate() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void GatedFileManager::openGate() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    cv_.notify_all();
}

int GatedFileManager::writesStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int GatedFileManager::writesWaiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace VornTest
