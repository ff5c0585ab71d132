/*
 * Simulates the Dart end of the method channels. A Dart call is encoded, posted to the main queue
 * and handed to the channel's handler, whose reply bytes are decoded into the DartCall that the
 * caller gets back. In the other direction, Send decodes a native message into a DartEvent, shows
 * it to the listener and stores it. The engine's mutex guards handlers, events and listener, while
 * each DartCall has its own mutex for its reply.
 */
#include "flutter/TestEngine.h"

#include "dispatch/MainQueue.h"
#include "flutter/StandardMethodCodec.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

const char* replyKindName(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::None:
            return "none";
        case ReplyKind::Value:
            return "value";
        case ReplyKind::Nil:
            return "nil";
        case ReplyKind::Error:
            return "error";
        case ReplyKind::NotImplemented:
            return "not-implemented";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "none";
}

// This and the getters below return copies taken under the lock, because receive may run on
// another thread. Two getter calls lock separately, so a reply can land between them.
ReplyKind DartCall::kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}
EncodableValue DartCall::value() const {
    std::lock_guard lock(mutex_);
    return value_;
}
std::string DartCall::errorCode() const {
    std::lock_guard lock(mutex_);
    return errorCode_;
}
std::optional<std::string> DartCall::errorMessage() const {
    std::lock_guard lock(mutex_);
    return errorMessage_;
}
EncodableValue DartCall::errorDetails() const {
    std::lock_guard lock(mutex_);
    return errorDetails_;
}
int DartCall::replyCount() const {
    std::lock_guard lock(mutex_);
    return replies_;
}
std::string DartCall::replyDecodeError() const {
    std::lock_guard lock(mutex_);
    return decodeError_;
}

void DartCall::receive(const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    ++replies_;
    // Later replies are counted but change nothing else, so replyCount reveals a double answer
    // while the first one stands.
    if (replies_ > 1) return;  // Dart completes a call once
    try {
        MethodEnvelope envelope = StandardMethodCodec::GetInstance().DecodeEnvelope(data, size);
        switch (envelope.kind) {
            case MethodEnvelope::Kind::Success:
                kind_ = envelope.value.IsNull() ? ReplyKind::Nil : ReplyKind::Value;
                value_ = std::move(envelope.value);
                break;
            case MethodEnvelope::Kind::Error:
                kind_ = ReplyKind::Error;
                errorCode_ = envelope.errorCode;
                errorMessage_ = envelope.errorMessage;
                errorDetails_ = std::move(envelope.errorDetails);
                break;
            case MethodEnvelope::Kind::NotImplemented:
                kind_ = ReplyKind::NotImplemented;
                break;
        }
    } catch (const CodecError& e) {
        // DecodeEnvelope threw before any reply field was set, so the value and details are still
        // null here.
        kind_ = ReplyKind::Error;
        errorCode_ = "undecodable_reply";
        decodeError_ = e.what();
    }
}

// registrar_ is the last member declared, so the mutex, handler map and event list already exist
// when it receives the engine's pointer.
TestEngine::TestEngine() : registrar_(this) {}

TestEngine::~TestEngine() = default;

std::shared_ptr<DartCall> TestEngine::invoke(const std::string& channel, const std::string& method,
                                             const EncodableValue* arguments) {
    // Encoded as the method codec encodes a call, straight from the caller's value (no copy).
    static NoDestructor<const EncodableValue> kNull;
    std::vector<uint8_t> message;
    ByteStreamWriter writer(message);
    writer.WriteValue(EncodableValue(method));
    writer.WriteValue(arguments ? *arguments : *kNull);
    return deliver(channel, method, std::move(message));
}

std::shared_ptr<DartCall> TestEngine::invokeRaw(const std::string& channel, std::vector<uint8_t> message) {
    return deliver(channel, "", std::move(message));
}

std::shared_ptr<DartCall> TestEngine::deliver(const std::string& channel, const std::string& method,
                                              std::vector<uint8_t> message) {
    auto dartCall = std::make_shared<DartCall>(channel, method);
    // The task shares ownership of dartCall, so a handler that keeps the reply and answers later
    // still has a call to fill in. The handler is looked up when the task runs, not when it is
    // posted.
    MainQueue::shared().post([this, channel, dartCall, message = std::move(message)] {
        // The handler is copied out and called without the lock, since it may call Send or
        // SetMessageHandler, which take the same non-recursive mutex.
        BinaryMessageHandler handler;
        {
            std::lock_guard lock(mutex_);
            auto it = handlers_.find(channel);
            if (it != handlers_.end()) handler = it->second;
        }
        BinaryReply reply = [dartCall](const uint8_t* data, size_t size) { dartCall->receive(data, size); };
        if (!handler) {
            reply(nullptr, 0);  // no handler on the channel: Dart sees "not implemented"
            return;
        }
        handler(message.data(), message.size(), std::move(reply));
    });
    runMainQueue();
    return dartCall;
}

void TestEngine::runMainQueue() {
    auto& queue = MainQueue::shared();
    // The queue count is read again before each turn, so tasks posted by earlier tasks run too;
    // the turn limit ends the loop if they never stop.
    for (int turn = 0; turn < 5000 && queue.queuedCount() > 0; ++turn) queue.runPending();
}

std::vector<DartEvent> TestEngine::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Matches the exact name. A message whose method call did not decode is stored under the empty
// name.
std::vector<DartEvent> TestEngine::eventsNamed(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<DartEvent> out;
    for (const auto& e : events_)
        if (e.method == method) out.push_back(e);
    return out;
}

void TestEngine::clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

bool TestEngine::hasHandler(const std::string& channel) const {
    std::lock_guard lock(mutex_);
    return handlers_.count(channel) > 0;
}

void TestEngine::Send(const std::string& channel, const uint8_t* message, size_t message_size,
                      BinaryReply reply) const {
    DartEvent event;
    event.channel = channel;
    event.thread = std::this_thread::get_id();
    event.onMainThread = MainQueue::shared().isMainThread();
    // The channel and thread are already set, so a message that fails to decode is still recorded,
    // with the reason in decodeError.
    try {
        auto call = StandardMethodCodec::GetInstance().DecodeMethodCall(message, message_size);
        event.method = call->method_name();
        if (call->arguments()) event.argument = *call->arguments();
    } catch (const CodecError& e) {
        event.decodeError = e.what();
    }
    {
        std::lock_guard lock(mutex_);
        // The listener must come before the push, which moves the event's contents away.
        if (listener_) listener_(event);
        events_.push_back(std::move(event));
    }
    // The Dart side registers no handlers for native-to-Dart calls here: "not implemented".
    if (reply) reply(nullptr, 0);
}

void TestEngine::setEventListener(std::function<void(const DartEvent&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// An empty handler removes the entry instead of being stored, so hasHandler is true only for
// channels with a callable handler.
void TestEngine::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler)
        handlers_[channel] = std::move(handler);
    else
        handlers_.erase(channel);
}

}  // namespace VornPlatform
