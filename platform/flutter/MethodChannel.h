#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "flutter/BinaryMessenger.h"
#include "flutter/MethodCall.h"
#include "flutter/MethodResult.h"
#include "flutter/StandardMethodCodec.h"

namespace VornPlatform {

// A named channel of method calls over a messenger with the standard method codec. The
// messenger must outlive the channel.
class MethodChannel {
  public:
    using MethodCallHandler =
        std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger* messenger, std::string name,
                  const StandardMethodCodec* codec = &StandardMethodCodec::GetInstance());

    // Incoming calls are decoded and handed to `handler` with their result object; a message
    // that does not decode is logged and answered with the error "malformed_call".
    void SetMethodCallHandler(MethodCallHandler handler);

    // Sends a native-to-Dart call, from any thread; concurrent sends go out one at a time, each
    // whole. `result` (may be null) receives Dart's reply.
    void InvokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                      std::unique_ptr<MethodResult> result = nullptr);

    const std::string& name() const { return name_; }

  private:
    BinaryMessenger* messenger_;
    std::string name_;
    const StandardMethodCodec* codec_;
    std::mutex sendMutex_;
};

}  // namespace VornPlatform
