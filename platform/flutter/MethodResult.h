#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "flutter/EncodableValue.h"

namespace VornPlatform {

// The reply to one Dart call. Answers at most once: the first of Success, Error or
// NotImplemented is encoded and sent; every later one is dropped with a system-log line. A
// result that is destroyed unanswered sends nothing, and the Dart call stays unanswered.
// Safe to answer from any thread.
class MethodResult {
  public:
    using Sink = std::function<void(std::vector<uint8_t> envelope)>;

    MethodResult(std::string method_name, Sink sink);
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void Success(const EncodableValue& result);
    void Success();  // a null result
    void Error(const std::string& error_code, const std::string& error_message = "",
               const EncodableValue& error_details = EncodableValue());
    void NotImplemented();

    bool answered() const { return answered_.load(); }

  private:
    void Send(std::vector<uint8_t> envelope, const char* kind);

    std::string method_name_;
    Sink sink_;
    std::atomic<bool> answered_{false};
};

}  // namespace VornPlatform
