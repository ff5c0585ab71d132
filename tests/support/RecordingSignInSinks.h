#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "client/IAppleCallbacks.h"
#include "client/IFacebookCallbacks.h"

namespace VornTest {

// One result a sign-in sink received: which operation, the response's JSON text, and the thread
// it arrived on.
struct SinkCall {
    std::string operation;  // "postSignInCallback", "postSignOutCallback", "refreshAccessTokenCallback"
    std::string json;
    std::string threadName;
    bool onMainThread = false;
};

// The calls of a sink, recorded thread-safely.
class SinkRecord {
  public:
    void add(const std::string& operation, const VornCore::VornNativeResponse& r);
    std::vector<SinkCall> calls() const;
    // The JSON texts of the calls of `operation`, in order.
    std::vector<std::string> jsonOf(const std::string& operation) const;
    size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::vector<SinkCall> calls_;
};

// An IAppleCallbacks that records every call.
class RecordingAppleCallbacks : public VornCore::IAppleCallbacks, public SinkRecord {
  public:
    void postSignInCallback(const VornCore::VornNativeResponse& r) override { add("postSignInCallback", r); }
    void postSignOutCallback(const VornCore::VornNativeResponse& r) override {
        add("postSignOutCallback", r);
    }
};

// An IFacebookCallbacks that records every call.
class RecordingFacebookCallbacks : public VornCore::IFacebookCallbacks, public SinkRecord {
  public:
    void postSignInCallback(const VornCore::VornNativeResponse& r) override { add("postSignInCallback", r); }
    void postSignOutCallback(const VornCore::VornNativeResponse& r) override {
        add("postSignOutCallback", r);
    }
    void refreshAccessTokenCallback(const VornCore::VornNativeResponse& r) override {
        add("refreshAccessTokenCallback", r);
    }
};

}  // namespace VornTest
