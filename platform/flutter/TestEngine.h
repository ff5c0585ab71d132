#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flutter/BinaryMessenger.h"
#include "flutter/EncodableValue.h"
#include "flutter/PluginRegistrar.h"

namespace VornPlatform {

// How a Dart call was answered, as the Dart caller sees it.
enum class ReplyKind { None, Value, Nil, Error, NotImplemented };
// "none", "value", "nil", "error", "not-implemented".
const char* replyKindName(ReplyKind kind);

// One Dart-to-native call and its reply so far. The reply is filled in whenever the native side
// answers (on a later turn of the main queue, or from another thread); until then it is None.
class DartCall {
  public:
    DartCall(std::string channel, std::string method)
        : channel_(std::move(channel)), method_(std::move(method)) {}

    const std::string& channel() const { return channel_; }
    const std::string& method() const { return method_; }

    ReplyKind kind() const;
    // The success value (Value), null otherwise.
    EncodableValue value() const;
    std::string errorCode() const;
    std::optional<std::string> errorMessage() const;
    EncodableValue errorDetails() const;
    // How many reply messages reached the engine (a sound native side sends at most one).
    int replyCount() const;
    // The decode failure of a reply that did not decode, else "".
    std::string replyDecodeError() const;

    void receive(const uint8_t* data, size_t size);

  private:
    mutable std::mutex mutex_;
    std::string channel_;
    std::string method_;
    ReplyKind kind_ = ReplyKind::None;
    EncodableValue value_;
    std::string errorCode_;
    std::optional<std::string> errorMessage_;
    EncodableValue errorDetails_;
    int replies_ = 0;
    std::string decodeError_;
};

// One native-to-Dart call as the Dart side received it (decoded from its bytes).
struct DartEvent {
    std::string channel;
    std::string method;
    EncodableValue argument;
    std::thread::id thread;
    bool onMainThread = false;
    std::string decodeError;  // non-empty when the message did not decode
};

// Plays the engine and the Dart side of the method channels in tests and the harness. Dart
// calls are encoded with the standard method codec, delivered to the channel's handler on the
// main queue, and their replies decoded; every native-to-Dart message is decoded and recorded
// with the thread that sent it. Sends from any thread are safe and recorded one at a time.
class TestEngine : public BinaryMessenger {
  public:
    TestEngine();
    ~TestEngine() override;
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    PluginRegistrar& registrar() { return registrar_; }

    // Sends a Dart call on `channel` (arguments absent for nullptr), then runs the main queue
    // until it is empty. Call on the main thread.
    std::shared_ptr<DartCall> invoke(const std::string& channel, const std::string& method,
                                     const EncodableValue* arguments = nullptr);
    std::shared_ptr<DartCall> invoke(const std::string& channel, const std::string& method,
                                     const EncodableValue& arguments) {
        return invoke(channel, method, &arguments);
    }
    // Sends raw bytes as a Dart message on `channel` and runs the main queue; the reply goes to
    // the returned call (named "").
    std::shared_ptr<DartCall> invokeRaw(const std::string& channel, std::vector<uint8_t> message);

    // Runs the main queue until it is empty (bounded: tasks that keep posting stop it after a
    // few thousand turns). Main thread only.
    void runMainQueue();

    std::vector<DartEvent> events() const;
    std::vector<DartEvent> eventsNamed(const std::string& method) const;
    void clearEvents();
    bool hasHandler(const std::string& channel) const;
    // Called with every native-to-Dart message as it is recorded, one at a time (under the
    // engine's lock: the listener must not call back into the engine).
    void setEventListener(std::function<void(const DartEvent&)> listener);

    // BinaryMessenger: native-to-Dart messages, and the handlers of Dart-to-native calls.
    void Send(const std::string& channel, const uint8_t* message, size_t message_size,
              BinaryReply reply = nullptr) const override;
    void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  private:
    std::shared_ptr<DartCall> deliver(const std::string& channel, const std::string& method,
                                      std::vector<uint8_t> message);

    mutable std::mutex mutex_;
    std::map<std::string, BinaryMessageHandler> handlers_;
    mutable std::vector<DartEvent> events_;
    std::function<void(const DartEvent&)> listener_;
    PluginRegistrar registrar_;
};

}  // namespace VornPlatform
