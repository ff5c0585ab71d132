#include "flutter/MethodResult.h"

#include "flutter/StandardMethodCodec.h"
#include "log/SystemLog.h"

namespace VornPlatform {

MethodResult::MethodResult(std::string method_name, Sink sink)
    : method_name_(std::move(method_name)), sink_(std::move(sink)) {}

void MethodResult::Send(std::vector<uint8_t> envelope, const char* kind) {
    if (answered_.exchange(true)) {
        SystemLog::write(std::string("[flutter] MethodResult: a second answer (") + kind + ") to " +
                         method_name_ + " was dropped");
        return;
    }
    if (sink_) sink_(std::move(envelope));
}

void MethodResult::Success(const EncodableValue& result) {
    Send(StandardMethodCodec::GetInstance().EncodeSuccessEnvelope(&result), "success");
}

void MethodResult::Success() {
    Send(StandardMethodCodec::GetInstance().EncodeSuccessEnvelope(nullptr), "success");
}

void MethodResult::Error(const std::string& error_code, const std::string& error_message,
                         const EncodableValue& error_details) {
    Send(StandardMethodCodec::GetInstance().EncodeErrorEnvelope(error_code, error_message, &error_details),
         "error");
}

void MethodResult::NotImplemented() {
    Send({}, "not implemented");
}

}  // namespace VornPlatform
