#include "flutter/MethodChannel.h"

#include "log/SystemLog.h"

namespace VornPlatform {

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        messenger_->SetMessageHandler(name_, nullptr);
        return;
    }
    const StandardMethodCodec* codec = codec_;
    std::string channel = name_;
    messenger_->SetMessageHandler(name_, [codec, channel, handler = std::move(handler)](
                                             const uint8_t* message, size_t size, BinaryReply reply) {
        std::unique_ptr<MethodCall> call;
        try {
            call = codec->DecodeMethodCall(message, size);
        } catch (const CodecError& e) {
            SystemLog::write("[flutter] " + channel + ": undecodable method call: " + e.what());
            if (reply) {
                auto envelope = codec->EncodeErrorEnvelope("malformed_call", e.what());
                reply(envelope.data(), envelope.size());
            }
            return;
        }
        auto result =
            std::make_unique<MethodResult>(call->method_name(), [reply](std::vector<uint8_t> envelope) {
                if (reply) reply(envelope.data(), envelope.size());
            });
        handler(*call, std::move(result));
    });
}

void MethodChannel::InvokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                                 std::unique_ptr<MethodResult> result) {
    MethodCall call(method, std::move(arguments));
    std::vector<uint8_t> message = codec_->EncodeMethodCall(call);
    BinaryReply reply;
    if (result) {
        std::shared_ptr<MethodResult> shared(std::move(result));
        const StandardMethodCodec* codec = codec_;
        reply = [shared, codec](const uint8_t* data, size_t size) {
            try {
                MethodEnvelope envelope = codec->DecodeEnvelope(data, size);
                switch (envelope.kind) {
                    case MethodEnvelope::Kind::Success:
                        shared->Success(envelope.value);
                        break;
                    case MethodEnvelope::Kind::Error:
                        shared->Error(envelope.errorCode, envelope.errorMessage.value_or(""),
                                      envelope.errorDetails);
                        break;
                    case MethodEnvelope::Kind::NotImplemented:
                        shared->NotImplemented();
                        break;
                }
            } catch (const CodecError& e) {
                shared->Error("malformed_reply", e.what());
            }
        };
    }
    std::lock_guard lock(sendMutex_);
    messenger_->Send(name_, message.data(), message.size(), std::move(reply));
}

}  // namespace VornPlatform
