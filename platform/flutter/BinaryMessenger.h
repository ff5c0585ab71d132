#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VornPlatform {

// Delivers a reply to a binary message (an empty reply means "not implemented").
using BinaryReply = std::function<void(const uint8_t* reply, size_t reply_size)>;
// Receives a binary message on a channel; answers through `reply` at most once, or never.
using BinaryMessageHandler =
    std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>;

// The engine's side of the channels: sends native-to-Dart messages and routes Dart-to-native
// messages to the handler set for their channel.
class BinaryMessenger {
  public:
    virtual ~BinaryMessenger() = default;

    // Sends a message to Dart; `reply` (may be empty) receives Dart's answer.
    virtual void Send(const std::string& channel, const uint8_t* message, size_t message_size,
                      BinaryReply reply = nullptr) const = 0;
    // Sets (or with an empty handler, clears) the handler of `channel`, replacing the one before.
    virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace VornPlatform
