#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flutter/EncodableValue.h"
#include "flutter/StandardMessageCodec.h"

namespace VornPlatform {

// One call on a method channel: the method name and its arguments (absent, or any value the
// standard codec carries; a Dart null arrives as absent).
//
// A call decoded from a message keeps the message's bytes and builds its argument value only when
// arguments() is first asked for: a reader that decodes the arguments straight into its own types
// (encodedMessage()) never pays for the value tree. The bytes were checked when the call was
// decoded, so the later decode cannot fail on them.
class MethodCall {
  public:
    MethodCall(std::string method_name, std::unique_ptr<EncodableValue> arguments)
        : method_name_(std::move(method_name)), arguments_(std::move(arguments)) {}
    using EntryAt = ByteStreamReader::MapEntryAt;
    // A call whose arguments are the well-formed value at `argumentsAt` of `message`; when that
    // value is a map, `entries` says where each of its entries lies, in the message's order.
    MethodCall(std::string method_name, std::vector<uint8_t> message, size_t argumentsAt,
               std::vector<EntryAt> entries)
        : method_name_(std::move(method_name)),
          message_(std::move(message)),
          argumentsAt_(argumentsAt),
          entries_(std::move(entries)) {}
    MethodCall(const MethodCall&) = delete;
    MethodCall& operator=(const MethodCall&) = delete;

    const std::string& method_name() const { return method_name_; }
    // nullptr when the call has no arguments. Safe from any thread.
    const EncodableValue* arguments() const;

    // The message the call was decoded from, or null for a call made from a value.
    const std::vector<uint8_t>* encodedMessage() const { return message_.empty() ? nullptr : &message_; }
    // Where the arguments start in encodedMessage().
    size_t argumentsOffset() const { return argumentsAt_; }
    // Where the entries of an encoded argument map lie; empty for other arguments.
    const std::vector<EntryAt>& encodedEntries() const { return entries_; }

  private:
    std::string method_name_;
    mutable std::once_flag decoded_;
    mutable std::unique_ptr<EncodableValue> arguments_;
    std::vector<uint8_t> message_;
    size_t argumentsAt_ = 0;
    std::vector<EntryAt> entries_;
};

}  // namespace VornPlatform
