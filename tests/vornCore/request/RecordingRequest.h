#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/vitals/requestHandler/BaseWebRequest.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "dispatch/MainQueue.h"

// A request that records what reaches its hooks. The record is shared, so a test can still read it
// after it dropped the request itself.
class RecordingRequest : public VornCore::BaseWebRequest {
  public:
    struct Hook {
        enum Kind { Success, Error } kind;
        std::string response;           // Success
        VornCore::MetaData metaData;    // Success
        std::exception_ptr error;       // Error
        bool onCallbackThread = false;  // the HTTP session's callback thread
        std::thread::id thread;
    };
    struct Record {
        mutable std::mutex mutex;
        std::vector<Hook> hooks;
        size_t count() const {
            std::lock_guard lock(mutex);
            return hooks.size();
        }
        Hook at(size_t i) const {
            std::lock_guard lock(mutex);
            return hooks.at(i);
        }
    };

    void onSuccess(const std::string& response, const VornCore::MetaData& metaData) override {
        add({Hook::Success, response, metaData, nullptr, false, {}});
    }
    void onError(std::exception_ptr error) override { add({Hook::Error, "", nullptr, error, false, {}}); }

    std::shared_ptr<Record> record = std::make_shared<Record>();

  private:
    void add(Hook h) {
        h.onCallbackThread = VornCore::HttpSession::shared().isCallbackThread();
        h.thread = std::this_thread::get_id();
        std::lock_guard lock(record->mutex);
        record->hooks.push_back(std::move(h));
    }
};

// Waits (the test thread is the main thread, so it keeps the main queue running) until `record`
// holds `count` hooks.
inline bool waitForHooks(const RecordingRequest::Record& record, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return VornPlatform::MainQueue::shared().runUntil([&] { return record.count() >= count; }, timeout);
}
