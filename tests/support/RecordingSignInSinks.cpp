/*
 * Stores each sign-in result as JSON text with the details of its thread, and gives out copies
 * under a mutex.
 */
#include "RecordingSignInSinks.h"

#include "dispatch/MainQueue.h"
#include "dispatch/ReplyChannel.h"

namespace VornTest {

void SinkRecord::add(const std::string& operation, const VornCore::VornNativeResponse& r) {
    // Built before locking, on the delivering thread: the thread's name and the main-thread flag
    // would be wrong if read later from the test.
    SinkCall call{operation, r.toJsonString(), VornPlatform::currentThreadName(),
                  VornPlatform::MainQueue::shared().isMainThread()};
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<SinkCall> SinkRecord::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> SinkRecord::jsonOf(const std::string& operation) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.operation == operation) out.push_back(c.json);
    return out;
}

size_t SinkRecord::size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

}  // namespace VornTest
