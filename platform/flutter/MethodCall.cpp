#include "flutter/MethodCall.h"

#include "flutter/StandardMessageCodec.h"

namespace VornPlatform {

const EncodableValue* MethodCall::arguments() const {
    if (message_.empty()) return arguments_.get();
    std::call_once(decoded_, [this] {
        ByteStreamReader reader(message_.data(), message_.size());
        reader.Seek(argumentsAt_);
        EncodableValue value = reader.ReadValue();
        if (!value.IsNull()) arguments_ = std::make_unique<EncodableValue>(std::move(value));
    });
    return arguments_.get();
}

}  // namespace VornPlatform
