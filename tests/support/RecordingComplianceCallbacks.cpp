/*
 * Records consent callbacks for tests that watch them from another thread. The four overrides
 * funnel into one recording step, which stores the JSON, thread id and thread name under a mutex,
 * then wakes waiters. Tests block on a count, then read a copy of the results.
 */
#include "RecordingComplianceCallbacks.h"

#include <pthread.h>

#include <stdexcept>

namespace VornTest {

std::string currentThreadName() {
    // Zero-filled, so a failed lookup yields an empty name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

void RecordingComplianceCallbacks::record(const char* callback, const VornCore::VornNativeResponse& r) {
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        results_.push_back({callback, r.toJsonString(), std::this_thread::get_id(), currentThreadName()});
        // Copied under the lock, because the throw below happens after it is released.
        failure = failure_;
    }
    recorded_.notify_all();
    // Thrown last, so a failing callback is still recorded and its waiters woken.
    if (!failure.empty()) throw std::runtime_error(failure);
}

void RecordingComplianceCallbacks::onCMPInitialisedCallback(const VornCore::VornNativeResponse& r) {
    record("onCMPInitialisedCallback", r);
}
void RecordingComplianceCallbacks::onCMPResponseCallback(const VornCore::VornNativeResponse& r) {
    record("onCMPResponseCallback", r);
}
void RecordingComplianceCallbacks::onConsentsReceivedCallback(const VornCore::VornNativeResponse& r) {
    record("onConsentsReceivedCallback", r);
}
void RecordingComplianceCallbacks::onTCStringResponseCallback(const VornCore::VornNativeResponse& r) {
    record("onTCStringResponseCallback", r);
}

// Applies to all later callbacks; an empty message stops the throwing.
void RecordingComplianceCallbacks::failWith(std::string message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

std::vector<RecordingComplianceCallbacks::Result> RecordingComplianceCallbacks::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

bool RecordingComplianceCallbacks::waitFor(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts results already stored, so waitFor(2) after two callbacks returns true at once; false
    // means timeout.
    return recorded_.wait_for(lock, timeout, [&] { return results_.size() >= count; });
}

}  // namespace VornTest
