#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flutter/MethodCall.h"
#include "flutter/StandardMessageCodec.h"

namespace VornPlatform {

// A decoded reply envelope.
struct MethodEnvelope {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value;  // the result of a success (null for none)
    std::string errorCode;
    std::optional<std::string> errorMessage;
    EncodableValue errorDetails;
};

// Method calls and their replies over the standard message codec:
//   call:      the method name as a string value, then the arguments as one value (null if none)
//   success:   byte 0, then the result value
//   error:     byte 1, then the code (string), the message (string or null), the details (value),
//              optionally followed by a stack trace (string or null)
//   not implemented: the empty message
class StandardMethodCodec {
  public:
    static const StandardMethodCodec& GetInstance();

    std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) const;
    // Throws CodecError on malformed bytes or a method name that is not a string.
    std::unique_ptr<MethodCall> DecodeMethodCall(const uint8_t* data, size_t size) const;

    std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue* result = nullptr) const;
    std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message = "",
                                             const EncodableValue* details = nullptr) const;
    // Throws CodecError on malformed bytes.
    MethodEnvelope DecodeEnvelope(const uint8_t* data, size_t size) const;
};

}  // namespace VornPlatform
