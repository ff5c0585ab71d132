#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/ComplianceCMPCallbacks.h"

namespace VornTest {

// A ComplianceCMPCallbacks sink that records every result with the thread it arrived on
// (thread-safe), and can be made to throw from every callback.
class RecordingComplianceCallbacks : public VornCore::ComplianceCMPCallbacks {
  public:
    struct Result {
        std::string callback;  // "onCMPInitialisedCallback", …
        std::string json;      // the response's toJsonString()
        std::thread::id thread;
        std::string threadName;
    };

    void onCMPInitialisedCallback(const VornCore::VornNativeResponse& r) override;
    void onCMPResponseCallback(const VornCore::VornNativeResponse& r) override;
    void onConsentsReceivedCallback(const VornCore::VornNativeResponse& r) override;
    void onTCStringResponseCallback(const VornCore::VornNativeResponse& r) override;

    // Every callback throws std::runtime_error(message) after recording.
    void failWith(std::string message);

    std::vector<Result> results() const;
    // Waits up to `timeout` for at least `count` results.
    bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    void record(const char* callback, const VornCore::VornNativeResponse& r);

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;  // a result was added
    std::vector<Result> results_;
    std::string failure_;
};

// The name of the calling thread.
std::string currentThreadName();

}  // namespace VornTest
